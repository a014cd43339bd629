#pragma once

#include "cli/CommandTable.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that does not fit the grammar: exit status 2 with the
// command's usage text.
class TUsageError : public std::runtime_error {
public:
    TUsageError(const std::string& ACommand, const std::string& AMessage)
        : std::runtime_error(AMessage), Command(ACommand) {}
    std::string Command;
};

// One parsed invocation: the command, its single operand and its options.
struct TCommandLine {
    std::string Command; // "encrypt", "decrypt", "inspect", "selftest", "help", "version"
    std::string Operand;
    std::map<std::string, std::vector<std::string>, std::less<>> Options; // by TOption::Name
    bool Help = false;

    bool Has(const TOption& AOption) const;
    // The last value given for AOption, or nothing.
    std::optional<std::string> Value(const TOption& AOption) const;
    // The last value given for AOption, or its default.
    std::string ValueOrDefault(const TOption& AOption) const;
    const std::vector<std::string>& Values(const TOption& AOption) const;
};

// Parses by the command table; raises TUsageError for what does not fit.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);
