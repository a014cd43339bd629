#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Shared pieces of the fuzz targets.

// The fuzz input as text (any bytes, not necessarily UTF-8).
std::string InputText(const std::uint8_t* AData, std::size_t ASize);

// A private folder for the files one fuzzing process writes; it lives (and is
// reused) for the whole run and is removed at exit.
const std::filesystem::path& FuzzScratchFolder();

// Writes the fuzz input to AName inside the scratch folder and returns its path.
std::filesystem::path WriteScratchFile(std::string_view AName, const std::uint8_t* AData,
                                       std::size_t ASize);

// Reports a broken invariant and aborts, so the fuzzer records the input.
[[noreturn]] void FuzzFailure(std::string_view AWhat);
