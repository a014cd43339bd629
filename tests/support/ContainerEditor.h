#pragma once

#include "platform/Bytes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TOpenSSLCert;

// Tools for tests that take containers apart and put changed ones together.

using TZipEntries = std::vector<std::pair<std::string, TBytes>>;

// Every entry of a ZIP archive, in directory order.
TZipEntries ReadZipEntries(const std::filesystem::path& AArchive);

// Writes a ZIP archive with these entries in this order (the first deflated,
// the rest stored unless ADeflateAll), with correct CRC-32 values.
void WriteZipEntries(const std::filesystem::path& AArchive, const TZipEntries& AEntries,
                     bool ADeflateAll = false);

TBytes& EntryOf(TZipEntries& AEntries, const std::string& AName);

// The text of a container's manifest entry.
std::string ManifestTextOf(const std::filesystem::path& AContainer);

// Rebuilds a container with AEdit's result as its manifest text; the root
// protection is not renewed.
void EditManifestText(const std::filesystem::path& AContainer,
                      const std::function<std::string(const std::string&)>& AEdit);

// Replaces the first occurrence of AFrom in AText; fails the test when absent.
std::string ReplaceOnce(const std::string& AText, const std::string& AFrom, const std::string& ATo);

// Recomputes the HS256 root value of a password-protected manifest, as anyone
// who knows the password can.
std::string ReprotectWithPassword(const std::string& AManifestJson, const std::string& APassword);

// Sets one member of the manifest's "rootSignature" (added when missing); the
// text is written anew as compact JSON and its root protection not renewed.
std::string WithRootSignatureMember(const std::string& AManifestJson, const std::string& AName,
                                    const std::string& AValue);

// Signs a manifest anew with ASigner (its certificate in "x5c", its ID in
// "kid"), as anyone who holds a key can, whatever the manifest says.
std::string ResignManifest(const std::string& AManifestJson, const TOpenSSLCert& ASigner);
