/*
 * Applies the command-line rules for "-" as standard input or output. CheckStreamUse rejects
 * conflicting uses before any work starts. InputFileOf turns standard input into a spooled file,
 * and TCliOutput fixes the output target once, at construction, then later names a default-chosen
 * file.
 */
#include "cli/StreamEnds.h"

#include "platform/Error.h"
#include "platform/StandardStreams.h"

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

bool IsStandardStream(const std::string& AName) {
    return AName == "-";
}

bool IsQuiet(const TCommandLine& ACommand) {
    return ACommand.Has(StreamOptions::Quiet);
}

void CheckStreamUse(const TCommandLine& ACommand, std::initializer_list<const TOption*> AReaders) {
    const auto Output = ACommand.Value(SharedOptions::Output);
    // Binary output to a terminal is refused only when -o - was given. A default or named file is
    // never a terminal here.
    if (Output && IsStandardStream(*Output) && StandardOutputIsTerminal())
        throw TUsageError(ACommand.Command,
                          "standard output is a terminal; write the binary output to a file "
                          "with -o FILE, or pipe it on");
    // Only when the operand is "-" can a reader option compete with it for standard input.
    if (!IsStandardStream(ACommand.Operand))
        return;
    for (const TOption* Reader : AReaders)
        if (const auto Value = ACommand.Value(*Reader); Value && IsStandardStream(*Value))
            throw TUsageError(ACommand.Command,
                              "standard input cannot be both the " +
                                  std::string(FindCommand(ACommand.Command)->OperandRole) +
                                  " and " + std::string(Reader->Name) + " -");
}

std::string InputFileOf(const TCommandLine& ACommand) {
    if (IsStandardStream(ACommand.Operand))
        return SpoolStandardInput().string();
    return ACommand.Operand;
}

TCliOutput::TCliOutput(const TCommandLine& ACommand,
                       const std::function<std::string()>& ADefaultName) {
    const auto Given = ACommand.Value(SharedOptions::Output);
    if (Given && IsStandardStream(*Given)) {
        FStream = StandardOutput();
        // The target points at FStream, which this object owns, so the target is usable only while
        // this TCliOutput lives.
        FTarget = {FStream.ShownPath().string(), &FStream};
        return;
    }
    if (Given) {
        FTarget.File = *Given;
        return;
    }
    FChosenByDefault = true;
    FTarget.File = ADefaultName();
    std::error_code Ec;
    // symlink_status counts a dangling symlink as existing. If the status cannot be read, the name
    // is allowed.
    const fs::file_type Existing = fs::symlink_status(FTarget.File, Ec).type();
    if (!Ec && Existing != fs::file_type::not_found && !ACommand.Has(StreamOptions::Force))
        throw EVarnelError("\"" + FTarget.File +
                           "\" already exists and is kept; --force replaces it, -o writes "
                           "another file.");
}

void TCliOutput::ReportWritten(const TCommandLine& ACommand, const std::string& AWhat) const {
    if (FChosenByDefault && !IsQuiet(ACommand))
        std::cerr << AWhat << " written to \"" << FTarget.File << "\".\n";
}
