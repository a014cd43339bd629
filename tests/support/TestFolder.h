#pragma once

#include "platform/Bytes.h"
#include "platform/TempFile.h"

#include <filesystem>
#include <string>

// A private folder for one test, removed afterwards.
class TTestFolder : public TTempFolder {
public:
    TTestFolder() : TTempFolder(TempFolder(), "varnel-test-") {}
    std::filesystem::path operator/(const std::string& AName) const { return Path() / AName; }
};

TBytes ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, const TBytes& AData);
void WriteFileText(const std::filesystem::path& APath, const std::string& AText);
