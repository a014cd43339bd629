#pragma once

#include "cli/CommandLine.h"

#include <ostream>

// Each command returns the process exit status; failures of the operation
// are raised as EVarnelError and reported by main with the command's prefix.
int RunEncrypt(const TCommandLine& ACommand);
int RunDecrypt(const TCommandLine& ACommand);
int RunInspect(const TCommandLine& ACommand, std::ostream& AOut);
int RunSelfTest(std::ostream& AOut);
int RunIdentityNew(const TCommandLine& ACommand, std::ostream& AOut);
int RunIdentityList(const TCommandLine& ACommand, std::ostream& AOut);

// "Encryption failed: ", "Decryption failed: ", "Container inspection failed: ",
// "Identity creation failed: ".
const char* FailurePrefix(const std::string& ACommand);
