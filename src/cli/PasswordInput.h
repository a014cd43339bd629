#pragma once

#include <string>

// Both readers leave no copy of the password's bytes behind in memory they
// release; the caller wipes the answer (SecureWipe, TWipeOnExit) once used.

// Reads a password file ("-" for standard input); one trailing "\n" or "\r\n"
// is removed. Raises EVarnelError when the file cannot be read.
std::string ReadPasswordFile(const std::string& APath);

// True when a password can be asked for interactively.
bool CanPromptForPassword();

// Asks on the terminal without echo. With AConfirm the password is asked for
// twice and must match. Raises EVarnelError when the terminal cannot be used.
std::string PromptForPassword(const std::string& APrompt, bool AConfirm);
