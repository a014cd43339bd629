/*
 * Checks a payload file name before it is used as a path. It also extracts the last component of a
 * slash-separated path.
 */
#include "container/manifest/SafeFileName.h"

#include "platform/Error.h"

#include <algorithm>

bool HasForbiddenPathCharacter(std::string_view AText) {
    return std::any_of(AText.begin(), AText.end(), [](char C) {
        return static_cast<unsigned char>(C) < 0x20 || C == '"' || C == '<' || C == '>' || C == '|';
    });
}

void CheckSafeFileName(std::string_view AName) {
    // Built up front so the empty check and the separator checks all throw the same message.
    const EVarnelError Unsafe("Manifest payload.source.fileName is not a safe filename.");
    if (AName.empty())
        throw Unsafe;
    bool Forbidden = std::any_of(AName.begin(), AName.end(), [](char C) {
        return static_cast<unsigned char>(C) < 0x20 || C == '"' || C == '<' || C == '>' || C == '|';
    });
    if (Forbidden)
        throw EVarnelError("Invalid characters in path");
    // Any slash, backslash or colon, or ".." anywhere, even inside "a..b", rejects the name, so it
    // stays a single component.
    if (AName.find_first_of("\\/:") != std::string_view::npos ||
        AName.find("..") != std::string_view::npos)
        throw Unsafe;
}

std::string LastPathComponent(std::string_view APath) {
    // Only forward slashes split the path, so a trailing slash yields an empty name.
    std::size_t Slash = APath.rfind('/');
    return std::string(Slash == std::string_view::npos ? APath : APath.substr(Slash + 1));
}
