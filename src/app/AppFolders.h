#pragma once

#include <filesystem>
#include <string>

// A folder beside the program, created (with any missing parents) when it is
// missing. Checked on every call, so a folder deleted while the program runs
// comes back the next time it is needed. Raises EVarnelError with the file
// system's error text when the folder cannot be created.
std::filesystem::path EnsureAppFolder(const std::string& AName);

// Initial folder of the plaintext, metadata and container choosers.
std::filesystem::path GetDataFolder();

// Recipient certificates, local keys and the local trust store.
std::filesystem::path GetCertificatesFolder();
