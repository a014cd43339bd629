#pragma once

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
    std::map<std::string, std::vector<std::string>> Options; // "--recipient" -> values
    bool Help = false;

    bool Has(const std::string& AOption) const { return Options.count(AOption) != 0; }
    // The last value given for AOption, or nothing.
    std::optional<std::string> Value(const std::string& AOption) const;
    const std::vector<std::string>& Values(const std::string& AOption) const;
};

TCommandLine ParseCommandLine(const std::vector<std::string>& AArgs);

// The usage text of one command, or the overview for an empty command.
std::string UsageText(const std::string& ACommand);
