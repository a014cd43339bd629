#pragma once

#include <string>
#include <vector>

struct TProcessResult {
    int ExitCode = -1; // -1 when the process did not exit normally
    std::string Out;
    std::string Err;

    // The last line of standard error, without its line end.
    std::string LastErrorLine() const;
};

// Runs AProgram with AArguments (no shell), feeding AInput to its standard
// input, and collects both output streams.
TProcessResult RunProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                          const std::string& AInput = "");

// AText as one single-quoted shell word.
std::string ShellQuoted(const std::string& AText);

// The built `varnel` command line (found through VARNEL_BIN_DIR).
std::string VarnelBinary();
TProcessResult RunVarnel(const std::vector<std::string>& AArguments,
                         const std::string& AInput = "");
