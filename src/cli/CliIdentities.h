#pragma once

#include "cli/CommandLine.h"
#include "crypto/TCertLoader.h"

#include <optional>
#include <string>

// The local trust folder: --trust-dir, or the "Certificates" folder (beside
// the program, or in the user's data folder when installed).
std::string TrustFolderOf(const TCommandLine& ACommand);

// Loads and checks an identity for its role. The password comes from
// APasswordFile; when that does not open the file and a terminal is at hand,
// the password is asked for once.
TOpenSSLCertPtr LoadCliSender(const std::string& AFile,
                              const std::optional<std::string>& APasswordFile,
                              const std::string& ATrustFolder);
TOpenSSLCertPtr LoadCliDecryptionIdentity(const std::string& AFile,
                                          const std::optional<std::string>& APasswordFile,
                                          const std::string& ATrustFolder);
