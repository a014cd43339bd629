#pragma once

#include "platform/Bytes.h"
#include "platform/TempFile.h"

#include <filesystem>
#include <string>
#include <vector>

// A private folder for one test, removed afterwards.
class TTestFolder : public TTempFolder {
public:
    TTestFolder() : TTempFolder(TempFolder(), "varnel-test-") {}
    std::filesystem::path operator/(const std::string& AName) const { return Path() / AName; }
};

TBytes ReadFileBytes(const std::filesystem::path& APath);
void WriteFileBytes(const std::filesystem::path& APath, const TBytes& AData);
void WriteFileText(const std::filesystem::path& APath, const std::string& AText);

// The names in a folder, hidden ones included, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& AFolder);

// For one test: temporary files made as on a file system that cannot make
// unnamed files.
class TNamedTempFilesOnly {
public:
    TNamedTempFilesOnly() { UseNamedTempFilesOnly(true); }
    ~TNamedTempFilesOnly() { UseNamedTempFilesOnly(false); }
    TNamedTempFilesOnly(const TNamedTempFilesOnly&) = delete;
    TNamedTempFilesOnly& operator=(const TNamedTempFilesOnly&) = delete;
};
