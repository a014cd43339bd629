#pragma once

#include <string>
#include <string_view>

// Raises "Invalid characters in path" for control characters and "<>|, or
// "Manifest payload.source.fileName is not a safe filename." for a name that
// could reach outside the destination folder.
void CheckSafeFileName(std::string_view AName);

// True when the text holds a control character or one of "<>|.
bool HasForbiddenPathCharacter(std::string_view AText);

// The last component of a path: the text after its last solidus.
std::string LastPathComponent(std::string_view APath);
