/*
 * Whole-file read and write helpers for tests and a sorted folder listing; the file helpers throw
 * std::runtime_error when a file cannot be opened or written.
 */
#include "support/TestFolder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

TBytes ReadFileBytes(const std::filesystem::path& APath) {
    std::ifstream In(APath, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + APath.string());
    // Binary mode reads every byte up to the end of the file, with no line-end translation.
    return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& APath, const TBytes& AData) {
    // trunc replaces any earlier content, so a shorter write leaves no old tail behind.
    std::ofstream Out(APath, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(AData.data()),
              static_cast<std::streamsize>(AData.size()));
    // The stream is checked after the write, so a failed open and a failed write both throw.
    if (!Out)
        throw std::runtime_error("cannot write " + APath.string());
}

void WriteFileText(const std::filesystem::path& APath, const std::string& AText) {
    WriteFileBytes(APath, BytesOf(AText));
}

std::vector<std::string> NamesIn(const std::filesystem::path& AFolder) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(AFolder))
        Names.push_back(Entry.path().filename().string());
    // directory_iterator gives no fixed order and leaves out "." and "..", so sorting makes
    // listings comparable.
    std::sort(Names.begin(), Names.end());
    return Names;
}
