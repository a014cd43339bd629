#pragma once

#include <filesystem>
#include <string>

// Copies a file and answers the Base64 SHA-256 of its bytes.
std::string CopyFileHashed(const std::filesystem::path& ASource,
                           const std::filesystem::path& ATarget);
