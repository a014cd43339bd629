#pragma once

#include "platform/Progress.h"

#include <filesystem>
#include <string>
#include <string_view>

class TZipReader;

// Reads an archive entry (CRC-checked) and answers the Base64 SHA-256 of its
// bytes; with ATarget the bytes are also written there.
std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName,
                            const std::filesystem::path& ATarget = {},
                            const TProgressFunction& AProgress = {});
