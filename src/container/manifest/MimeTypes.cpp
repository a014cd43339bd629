/*
 * Picks a MIME type from a fixed table by a file name's final extension, lowercased. Anything not
 * listed falls back to application/octet-stream.
 */
#include "container/manifest/MimeTypes.h"

#include <array>

namespace {

struct TMimeEntry {
    std::string_view Extension;
    std::string_view MimeType;
};

constexpr std::array<TMimeEntry, 17> MimeTable{{
    {".txt", "text/plain"},
    {".csv", "text/csv"},
    {".json", "application/json"},
    {".xml", "application/xml"},
    {".html", "text/html"},
    {".htm", "text/html"},
    {".md", "text/markdown"},
    {".pdf", "application/pdf"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".svg", "image/svg+xml"},
    {".zip", "application/zip"},
}};

} // namespace

std::string GetMimeTypeForFile(std::string_view AFileName) {
    // Only the text from the last dot onward counts, so "a.tar.zip" gives ".zip". A dot in a
    // directory part is also taken: "dir.v2/readme" gives ".v2/readme", which matches no row.
    std::size_t Dot = AFileName.rfind('.');
    std::string Extension;
    if (Dot != std::string_view::npos)
        for (char C : AFileName.substr(Dot))
            Extension += (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
    for (const auto& Entry : MimeTable)
        if (Entry.Extension == Extension)
            return std::string(Entry.MimeType);
    // Reached when there is no dot, or when the extension, such as ".tar", is not in the table.
    return "application/octet-stream";
}
