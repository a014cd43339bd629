#pragma once

#include <string>
#include <string_view>

// The MIME type recorded for a file, chosen by its last extension.
std::string GetMimeTypeForFile(std::string_view AFileName);
