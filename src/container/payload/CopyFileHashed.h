#pragma once

#include <filesystem>
#include <string>

class TFile;

// Copies the file ASource into ATarget, from its current position on, and
// answers the Base64 SHA-256 of the bytes copied. Failures to read raise
// "Cannot read "<ASource>": <system error text>".
std::string CopyFileHashed(const std::filesystem::path& ASource, TFile& ATarget);
