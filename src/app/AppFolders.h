#pragma once

#include <filesystem>
#include <string>

// The folder's full, normalised path, created (with any missing parents) when
// it is missing. Checked on every call, so a folder deleted while the program
// runs comes back the next time it is needed. Raises EVarnelError with the
// file system's error text when the folder cannot be created.
std::filesystem::path EnsureFolder(const std::filesystem::path& APath);

// EnsureFolder of the folder AName beside the program.
std::filesystem::path EnsureAppFolder(const std::string& AName);

// Initial folder of the plaintext, metadata and container choosers: beside
// the program, or in the user's data folder when installed (AppLocations.h).
std::filesystem::path GetDataFolder();

// Recipient certificates, local keys and the local trust store; placed like
// the Data folder.
std::filesystem::path GetCertificatesFolder();
