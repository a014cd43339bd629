#pragma once

#include "cli/CommandLine.h"
#include "container/TTDFManager.h"
#include "platform/TFile.h"

#include <functional>
#include <initializer_list>
#include <string>

// "-" as an operand or a value: standard input or standard output.
bool IsStandardStream(const std::string& AName);

// Refuses, as a usage error, a command line that wants binary output on a
// terminal or that reads standard input for more than one thing (the input
// and a password file among AReaders).
void CheckStreamUse(const TCommandLine& ACommand, std::initializer_list<const TOption*> AReaders);

// The input file the operand names, with standard input spooled first.
std::string InputFileOf(const TCommandLine& ACommand);

// Where a command's result goes: -o FILE (replaced), -o - (standard output),
// or without -o the default name, which an existing file keeps unless
// --force is given.
class TCliOutput {
public:
    // ADefaultName gives the name used without -o; it is called only then.
    TCliOutput(const TCommandLine& ACommand, const std::function<std::string()>& ADefaultName);
    TCliOutput(const TCliOutput&) = delete;
    TCliOutput& operator=(const TCliOutput&) = delete;

    const TOutputTarget& Target() const { return FTarget; }

    // Names the written file (AWhat: "Container") when the name was the
    // default one, so the user learns it.
    void ReportWritten(const TCommandLine& ACommand, const std::string& AWhat) const;

private:
    TFile FStream;
    TOutputTarget FTarget;
    bool FChosenByDefault = false;
};

// --quiet: no progress bar, no informational lines.
bool IsQuiet(const TCommandLine& ACommand);
