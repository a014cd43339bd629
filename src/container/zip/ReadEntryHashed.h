#pragma once

#include "platform/Progress.h"

#include <string>
#include <string_view>

class TFile;
class TZipReader;

// Reads an archive entry (CRC-checked) and answers the Base64 SHA-256 of its
// bytes; with ATarget the bytes are also written there, from its current
// position on.
std::string ReadEntryHashed(const TZipReader& AArchive, std::string_view AName,
                            TFile* ATarget = nullptr, const TProgressFunction& AProgress = {});
