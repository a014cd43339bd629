/*
 * Runs the openssl command-line tool through the shell, each argument quoted, and collects its
 * standard output and standard error together. Any of three failures throws with the collected
 * text: the shell cannot be started, the tool ends abnormally, or it exits with a nonzero status.
 */
#include "support/OpenSSLCommand.h"

#include "support/ProcessRunner.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>

std::string RunOpenSSLCommand(const std::vector<std::string>& AArguments) {
    std::string Command = "openssl";
    for (const std::string& Argument : AArguments)
        Command += " " + ShellQuoted(Argument);
    // Standard error is merged into the pipe so that a failure message carries the tool's
    // diagnostics.
    Command += " 2>&1";
    FILE* Pipe = ::popen(Command.c_str(), "r");
    if (Pipe == nullptr)
        throw std::runtime_error("Cannot start: " + Command);
    std::string Output;
    char Buffer[4096];
    while (std::size_t Read = std::fread(Buffer, 1, sizeof Buffer, Pipe))
        Output.append(Buffer, Read);
    // pclose returns the wait status, or -1 if it fails.
    int Status = ::pclose(Pipe);
    if (Status == -1 || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error(Command + " failed (status " + std::to_string(Status) +
                                 "): " + Output);
    return Output;
}
