#pragma once

#include "platform/Bytes.h"

#include <filesystem>
#include <span>
#include <sys/types.h>

// Writes AData into a file that must not exist yet, created with AMode (less
// the umask) and never through a symbolic link, and flushes it to disk. An
// existing file is left alone: "Cannot write "<path>": File exists". On any
// failure the new file is removed again.
void WriteNewFile(const std::filesystem::path& APath, std::span<const std::uint8_t> AData,
                  mode_t AMode);
