/*
 * Takes container ZIP archives apart with libzip and rebuilds them, mainly to edit the manifest
 * entry "0.manifest.json". An edit reads every entry into memory, changes one of them and rewrites
 * the whole archive with WriteZipEntries, which truncates the file. The manifest helpers either
 * change the text and leave its root protection stale, or renew it. Renewal uses an HMAC keyed by
 * the password-opened DEK, or a fresh signature made with a given certificate.
 */
#include "support/ContainerEditor.h"

#include "container/access/KeyAccess.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "crypto/Base64.h"
#include "crypto/TOpenSSLCert.h"
#include "json/JsonParser.h"
#include "json/JsonWriter.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <stdexcept>

TZipEntries ReadZipEntries(const std::filesystem::path& AArchive) {
    int Error = 0;
    zip_t* Zip = zip_open(AArchive.c_str(), ZIP_RDONLY, &Error);
    if (!Zip)
        throw std::runtime_error("cannot open " + AArchive.string());
    TZipEntries Entries;
    for (zip_int64_t I = 0; I < zip_get_num_entries(Zip, 0); ++I) {
        zip_stat_t St;
        zip_stat_index(Zip, I, 0, &St);
        // The buffer is sized from the entry's stat, and a read that returns fewer bytes throws.
        TBytes Data(St.size);
        zip_file_t* File = zip_fopen_index(Zip, I, 0);
        if (!File || zip_fread(File, Data.data(), St.size) != static_cast<zip_int64_t>(St.size))
            throw std::runtime_error("cannot read entry " + std::string(St.name));
        zip_fclose(File);
        Entries.emplace_back(St.name, std::move(Data));
    }
    // The archive was opened read-only, so it is discarded rather than closed, which writes
    // nothing back.
    zip_discard(Zip);
    return Entries;
}

void WriteZipEntries(const std::filesystem::path& AArchive, const TZipEntries& AEntries,
                     bool ADeflateAll) {
    int Error = 0;
    // ZIP_TRUNCATE lets EditManifestText rewrite the very archive it has just read into memory.
    zip_t* Zip = zip_open(AArchive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &Error);
    if (!Zip)
        throw std::runtime_error("cannot create " + AArchive.string());
    for (std::size_t I = 0; I < AEntries.size(); ++I) {
        const auto& [Name, Data] = AEntries[I];
        // With freep 0, libzip does not free the buffer. It reads the buffer only at zip_close, so
        // AEntries must stay alive until then.
        zip_source_t* Source = zip_source_buffer(Zip, Data.data(), Data.size(), 0);
        zip_int64_t Index = zip_file_add(Zip, Name.c_str(), Source, ZIP_FL_ENC_UTF_8);
        // Only the first entry is deflated unless ADeflateAll is set; three entries without the
        // flag give deflate, store, store.
        zip_set_file_compression(Zip, Index, I == 0 || ADeflateAll ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 0);
    }
    // libzip writes the archive at close, so this is where a write failure surfaces.
    if (zip_close(Zip) != 0)
        throw std::runtime_error("cannot write " + AArchive.string());
}

// Returns the first entry with this name by reference, so callers can change its bytes in place.
TBytes& EntryOf(TZipEntries& AEntries, const std::string& AName) {
    for (auto& [Name, Data] : AEntries)
        if (Name == AName)
            return Data;
    throw std::runtime_error("no entry " + AName);
}

namespace {
const std::string ManifestEntryName = "0.manifest.json";
} // namespace

std::string ManifestTextOf(const std::filesystem::path& AContainer) {
    TZipEntries Entries = ReadZipEntries(AContainer);
    return TextOf(EntryOf(Entries, ManifestEntryName));
}

void EditManifestText(const std::filesystem::path& AContainer,
                      const std::function<std::string(const std::string&)>& AEdit) {
    TZipEntries Entries = ReadZipEntries(AContainer);
    TBytes& Manifest = EntryOf(Entries, ManifestEntryName);
    Manifest = BytesOf(AEdit(TextOf(Manifest)));
    WriteZipEntries(AContainer, Entries);
}

std::string ReplaceOnce(const std::string& AText, const std::string& AFrom,
                        const std::string& ATo) {
    std::size_t At = AText.find(AFrom);
    // The failure is non-fatal: the text comes back unchanged and the test keeps running.
    EXPECT_NE(At, std::string::npos) << "\"" << AFrom << "\" not in the manifest";
    if (At == std::string::npos)
        return AText;
    return AText.substr(0, At) + ATo + AText.substr(At + AFrom.size());
}

std::string ReprotectWithPassword(const std::string& AManifestJson, const std::string& APassword) {
    TVarnelManifest Manifest = TVarnelManifest::FromJson(AManifestJson);
    const auto& Method = Manifest.encryptionInformation.method;
    // The first key access entry must be the password entry, since only that one is opened to
    // recover the DEK.
    TBytes DEK = OpenPasswordEntry(Manifest.encryptionInformation.keyAccess.at(0), APassword);
    // The HMAC covers the signing input built from the manifest text, keyed by the DEK and using
    // the method's IV.
    std::string Sig =
        ComputeRootHMAC(BuildSigningInput(AManifestJson), DEK, Base64ToBytes(Method.iv));
    // The old value is swapped textually, so every other byte of the manifest stays as it was.
    return ReplaceOnce(AManifestJson, Manifest.rootSignature.sig, Sig);
}

std::string WithRootSignatureMember(const std::string& AManifestJson, const std::string& AName,
                                    const std::string& AValue) {
    std::optional<TJsonValue> Root = ParseJson(AManifestJson);
    TJsonValue* Signature = Root ? Root->Find("rootSignature") : nullptr;
    if (!Signature || !Signature->IsObject())
        throw std::runtime_error("no rootSignature object in the manifest");
    if (TJsonValue* Member = Signature->Find(AName))
        *Member = TJsonValue::String(AValue);
    else
        Signature->Add(AName, TJsonValue::String(AValue));
    // The whole document is re-serialised as compact ASCII, so the layout of other members may
    // change too.
    std::optional<std::string> Text = WriteCompactAsciiJson(*Root);
    if (!Text)
        throw std::runtime_error("manifest cannot be written as JSON");
    return *Text;
}

std::string ResignManifest(const std::string& AManifestJson, const TOpenSSLCert& ASigner) {
    // alg, kid and x5c are set first, and sig is computed last over text that already carries
    // them.
    std::string Text =
        WithRootSignatureMember(AManifestJson, "alg", SigAlgorithmToString(ASigner.GetSigAlg()));
    Text = WithRootSignatureMember(Text, "kid", ASigner.GetCertificateID());
    Text = WithRootSignatureMember(Text, "x5c", ASigner.GetCertificateBase64());
    return WithRootSignatureMember(Text, "sig",
                                   SignManifestInput(BuildSigningInput(Text), ASigner));
}
