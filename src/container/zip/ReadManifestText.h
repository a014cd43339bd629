#pragma once

#include "container/zip/TVarnelContainer.h"

#include <string>
#include <string_view>

class TZipReader;

// Reads the manifest entry AName of a container as text. The entry may be at
// most ManifestSizeLimit of the payload entry's size (the smaller of its
// recorded and its stored size; none without a payload entry); a larger one
// is refused before anything is inflated, with "Manifest entry \"<name>\" is
// too large for its container: <size> bytes, at most <limit> beside a payload
// of <payload size> bytes.". Otherwise the TZipReader failures.
std::string ReadManifestText(const TZipReader& AArchive,
                             std::string_view AName = ManifestEntryName);
