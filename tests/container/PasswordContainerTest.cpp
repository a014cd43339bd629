// Password containers through the orchestrator: the round trip, the manifest
// it writes, and every tampering refused with its message.

#include "container/TTDFManager.h"
#include "container/access/KeyAccess.h"
#include "container/manifest/ManifestProtection.h"
#include "container/manifest/TVarnelManifest.h"
#include "container/zip/TVarnelContainer.h"
#include "crypto/Base64.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "support/ContainerEditor.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Encrypts a generated text file into a password-protected container through TTDFManager, then
// decrypts it, inspects its manifest and tampers with it to check the exact error text each
// refusal produces. The fixture takes its input, container and output paths from
// TContainerFilesTest. SetUp builds the container, and Edit, DamageStoredPayload and EditManifest
// all rewrite that one file in place, so each test works on the container made for it. The
// tampering test restores a pristine copy before each case, and several cases stack two edits to
// show which check the decryptor reports first. The tests outside the fixture check refusals
// during encryption.
const std::string Password = "Tr0ub4dor&3";
const std::string Payload = "0.payload", ManifestName = "0.manifest.json";

// Uses 1048576-byte segments and the true flag, which the refusal test shows must be set for an
// encrypted payload. "UNCLASSIFIED" is stored in the manifest as class "O", and "USA, FVEY" is
// split into the two entries "USA" and "FVEY", as the round trip test checks. An empty AMetadata
// adds no metadata entry, and an empty APassword is refused when no certificate is given.
void EncryptWithPassword(const fs::path& AInput, const fs::path& AOutput,
                         const std::string& APassword = Password,
                         const std::string& AMetadata = "") {
    TTDFManager::EncryptFile(AInput.string(), AOutput.string(), nullptr, nullptr, 1048576,
                             "UNCLASSIFIED", "USA, FVEY", true, APassword, "text/plain", "BEL",
                             "TECHNICAL DATA", AMetadata, {});
}

// Returns an empty string when DecryptFile succeeds, which is why the tests assert "" before
// reading Output.
std::string DecryptError(const fs::path& AContainer, const fs::path& AOutput,
                         const std::string& APassword = Password) {
    return ThrownMessage([&] {
        TTDFManager::DecryptFile(AContainer.string(), AOutput.string(), nullptr, APassword);
    });
}

class PasswordContainer : public TContainerFilesTest {
protected:
    // "plain.txt" is the input name that must reappear as payload.source.fileName in the manifest.
    PasswordContainer() : TContainerFilesTest("plain.txt") {}

    std::string Content;

    void SetUp() override {
        // The lines come to 6890 digit characters plus 2000 × 32 fixed characters, 70890 bytes in
        // all, which fits inside one segment, so the manifest has a single segment 0.
        for (int I = 0; I < 2000; ++I)
            Content += "line " + std::to_string(I) + " of the protected document\n";
        WriteFileText(Input, Content);
        // Encrypting here gives every test a fresh container with its own random values, which the
        // sharing test shows differ between runs.
        EncryptWithPassword(Input, Container);
    }

    std::string ManifestText() { return ManifestTextOf(Container); }

public:
    // Rebuilds the container after AEdit changed its entries.
    void Edit(const std::function<void(TZipEntries&)>& AEdit) {
        // Rewriting all the entries recomputes the zip CRCs, so only the checks above the zip
        // layer can notice the change.
        TZipEntries Entries = ReadZipEntries(Container);
        AEdit(Entries);
        WriteZipEntries(Container, Entries);
    }

    // Changes a payload byte in the archive file itself, so its CRC-32 no
    // longer matches.
    void DamageStoredPayload() {
        TZipEntries Entries = ReadZipEntries(Container);
        const TBytes& Stored = EntryOf(Entries, Payload);
        TBytes File = ReadFileBytes(Container);
        // Searches for a 32-byte prefix of the stored payload to find where the entry's bytes sit
        // in the raw file. This only works because the payload is stored uncompressed, and the
        // ASSERT ends the helper if no match is found.
        auto At = std::search(File.begin(), File.end(), Stored.begin(), Stored.begin() + 32);
        ASSERT_NE(At, File.end());
        At[10] ^= 1;
        WriteFileBytes(Container, File);
    }

    // The manifest is changed without being re-signed, so the root HMAC fails unless an earlier
    // check refuses the text first.
    void EditManifest(const std::function<std::string(const std::string&)>& AEdit) {
        EditManifestText(Container, AEdit);
    }
};

} // namespace

TEST_F(PasswordContainer, RoundTripAndManifestShape) {
    // The container must decrypt cleanly before its manifest is inspected.
    ASSERT_EQ(DecryptError(Container, Output), "");
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), Content);

    TVarnelManifest M = TVarnelManifest::FromJson(ManifestText());
    ASSERT_EQ(M.encryptionInformation.keyAccess.size(), 1u);
    const TRecipientKeyAccess& Entry = M.encryptionInformation.keyAccess[0];
    EXPECT_EQ(Entry.accessMode, "pass");
    EXPECT_EQ(Entry.p2c, 100000);
    EXPECT_EQ(Entry.p2s.size(), 24u);
    EXPECT_EQ(Entry.wrappedKey.size(), 56u);
    EXPECT_TRUE(Entry.url.empty() && Entry.kid.empty() && Entry.ephemeralPublicKey.empty());
    EXPECT_EQ(M.rootSignature.alg, "HS256");
    // 44 Base64 characters hold the 32-byte output of HMAC-SHA256.
    EXPECT_EQ(M.rootSignature.sig.size(), 44u);
    EXPECT_TRUE(M.rootSignature.kid.empty() && M.rootSignature.x5c.empty());
    EXPECT_EQ(M.payload.source.fileName, "plain.txt");
    EXPECT_EQ(M.payload.source.fileSize, static_cast<std::int64_t>(Content.size()));
    EXPECT_EQ(M.oLABEL.class_, "O");
    EXPECT_EQ(M.oLABEL.rel, (std::vector<std::string>{"USA", "FVEY"}));
    EXPECT_EQ(M.oLABEL.cat, (std::vector<std::string>{"TECHNICAL DATA"}));

    // The stored values agree with an independent recomputation.
    TBytes DEK = OpenPasswordEntry(Entry, Password);
    // The key id is recomputed as HMAC_SHA256(IV, DEK) with the argument order the engine uses.
    // The root signature key is the segment key at index -2, applied to the signing input of the
    // stored manifest text.
    TBytes IV = Base64ToBytes(M.encryptionInformation.method.iv);
    EXPECT_EQ(M.encryptionInformation.method.contentEncryptionKeyId,
              BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(IV, DEK)));
    TBytes Key = TTDFCryptoEngine::DeriveSegmentKey(DEK, IV, -2);
    EXPECT_EQ(M.rootSignature.sig,
              BytesToBase64(TTDFCryptoEngine::HMAC_SHA256(Key, BuildSigningInput(ManifestText()))));
}

// Even for identical plaintext, the object id, IV, password salt and payload hash all differ, so
// no value is reused between containers.
TEST_F(PasswordContainer, TwoContainersOfOneFileShareNothing) {
    fs::path Second = Folder / "second.tdf";
    EncryptWithPassword(Input, Second);
    TVarnelManifest A = TVarnelManifest::FromJson(ManifestText());
    TVarnelManifest B = TVarnelManifest::FromJson(ManifestTextOf(Second));
    EXPECT_NE(A.objectId, B.objectId);
    EXPECT_NE(A.encryptionInformation.method.iv, B.encryptionInformation.method.iv);
    EXPECT_NE(A.encryptionInformation.keyAccess[0].p2s, B.encryptionInformation.keyAccess[0].p2s);
    EXPECT_NE(A.payload.hash.value, B.payload.hash.value);
}

TEST_F(PasswordContainer, TamperingIsRefusedWithItsMessage) {
    struct TCase {
        const char* Name;
        std::function<void(PasswordContainer&)> Tamper;
        std::string Message;
    };
    // Read together, the paired cases give the order of the checks: zip CRC errors come before
    // manifest parsing, manifest field checks come before the payload hash, the payload hash comes
    // before password derivation, and the root HMAC comes last.
    const std::vector<TCase> Cases = {
        {"changed file name",
         [](auto& T) {
             T.EditManifest([](auto& M) { return ReplaceOnce(M, "plain.txt", "plain.exe"); });
         },
         "Root integrity HMAC validation failed."},
        {"file name with a folder",
         [](auto& T) {
             // The same edit without a folder fails only the HMAC, so the safe-filename check runs
             // before the signature is checked.
             T.EditManifest([](auto& M) { return ReplaceOnce(M, "\"plain.txt\"", "\"a/b.txt\""); });
         },
         "Manifest payload.source.fileName is not a safe filename."},
        {"payload byte changed, CRC updated",
         [](auto& T) { T.Edit([](auto& E) { EntryOf(E, Payload)[10] ^= 1; }); },
         "Payload hash validation failed."},
        {"payload byte and manifest hash changed",
         [](auto& T) {
             // The old hash is read before the byte is flipped, and the new hash is written in its
             // place, so the payload hash passes and only the root HMAC catches the change.
             T.Edit([](auto& E) {
                 TBytes& P = EntryOf(E, Payload);
                 TVarnelManifest M = TVarnelManifest::FromJson(TextOf(EntryOf(E, ManifestName)));
                 P[10] ^= 1;
                 TBytes& Text = EntryOf(E, ManifestName);
                 Text =
                     BytesOf(ReplaceOnce(TextOf(Text), M.payload.hash.value, HashBytesBase64(P)));
             });
         },
         "Root integrity HMAC validation failed."},
        {"extra metadata entry",
         [](auto& T) { T.Edit([](auto& E) { E.emplace_back("0.metadata", BytesOf("x")); }); },
         "Manifest metadata object and 0.metadata entry presence do not match."},
        {"segment size 16",
         [](auto& T) {
             T.EditManifest([](auto& M) {
                 TVarnelManifest Parsed = TVarnelManifest::FromJson(M);
                 // Reads the real size so that the replacement matches the exact JSON text.
                 auto Size =
                     Parsed.encryptionInformation.segmentIntegrity.segments[0].encryptedSegmentSize;
                 return ReplaceOnce(M, "\"encryptedSegmentSize\":" + std::to_string(Size),
                                    "\"encryptedSegmentSize\":16");
             });
         },
         "Invalid encrypted segment size for segment 0."},
        {"manifest entry missing", [](auto& T) { T.Edit([](auto& E) { E.erase(E.begin()); }); },
         "The specified file was not found"},
        {"unsupported compression",
         [](auto& T) {
             T.EditManifest([](auto& M) {
                 return ReplaceOnce(M, "\"compressionAlg\":\"zlib\"", "\"compressionAlg\":\"lz4\"");
             });
         },
         "Unsupported payload compression algorithm."},
        {"manifest not JSON",
         [](auto& T) { T.EditManifest([](auto&) { return std::string("{oops"); }); },
         "Manifest JSON root is not an object."},
        {"payload damaged in the archive, CRC-32 not updated",
         [](auto& T) { T.DamageStoredPayload(); }, "Error reading zip file"},
        {"damaged payload reported before a manifest that is not JSON",
         [](auto& T) {
             T.EditManifest([](auto&) { return std::string("{oops"); });
             T.DamageStoredPayload();
         },
         "Error reading zip file"},
        {"unsupported compression reported before a changed payload",
         [](auto& T) {
             // The payload would fail its hash, but the lz4 check is reported first.
             T.Edit([](auto& E) { EntryOf(E, Payload)[10] ^= 1; });
             T.EditManifest([](auto& M) {
                 return ReplaceOnce(M, "\"compressionAlg\":\"zlib\"", "\"compressionAlg\":\"lz4\"");
             });
         },
         "Unsupported payload compression algorithm."},
        {"changed payload reported before a refused key access entry",
         [](auto& T) {
             T.Edit([](auto& E) { EntryOf(E, Payload)[10] ^= 1; });
             T.EditManifest(
                 [](auto& M) { return ReplaceOnce(M, "\"p2c\":100000", "\"p2c\":2000000000"); });
         },
         "Payload hash validation failed."},
        {"bytes after the last segment, which decryption never reads",
         [](auto& T) { T.Edit([](auto& E) { EntryOf(E, Payload).push_back(0); }); },
         "Payload hash validation failed."},
        {"p2c that would take hours",
         [](auto& T) {
             // The iteration count is refused against its 10000000 limit before any derivation
             // starts, so the case finishes quickly.
             T.EditManifest(
                 [](auto& M) { return ReplaceOnce(M, "\"p2c\":100000", "\"p2c\":2000000000"); });
         },
         "Password key derivation refused: the iteration count 2000000000 exceeds the limit of "
         "10000000."},
    };
    fs::path Original = Folder / "original.tdf";
    fs::copy_file(Container, Original);
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Overwriting the container from the copy undoes the previous case's tampering.
        fs::copy_file(Original, Container, fs::copy_options::overwrite_existing);
        C.Tamper(*this);
        EXPECT_EQ(DecryptError(Container, Output), C.Message);
        // No refused decryption leaves an output file behind.
        EXPECT_FALSE(fs::exists(Output));
    }
}

TEST_F(PasswordContainer, ACompressedPayloadEntryIsReadToo) {
    // Other ZIP tools may deflate every entry; the payload is then copied out
    // of the archive instead of being read in place.
    TZipEntries Entries = ReadZipEntries(Container);
    // All entries are deflated, the manifest included, not only the payload.
    WriteZipEntries(Container, Entries, /*ADeflateAll=*/true);
    ASSERT_EQ(DecryptError(Container, Output), "");
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), Content);
}

TEST_F(PasswordContainer, WrongPasswordsAndMissingAuthorization) {
    EXPECT_EQ(DecryptError(Container, Output, Password + "x"),
              "Invalid Password or Corrupt Key Access Block.");
    // An empty password with no certificate is reported as missing authorization, not as a wrong
    // password.
    EXPECT_EQ(DecryptError(Container, Output, ""), "Authorization missing.");
    EXPECT_FALSE(fs::exists(Output));
}

TEST_F(PasswordContainer, LowerCaseCanonicalizationNamePassesWhenReprotected) {
    EditManifest([](const std::string& M) {
        // Re-signing with the password isolates the lower-case name. The container still decrypts,
        // so the canonicalization name is accepted in lower case.
        return ReprotectWithPassword(ReplaceOnce(M, "JCS-RFC8785", "jcs-rfc8785"), Password);
    });
    EXPECT_EQ(DecryptError(Container, Output), "");
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), Content);
}

TEST_F(PasswordContainer, FailedDecryptionLeavesAnExistingOutputUntouched) {
    // A refused decryption must not replace or truncate a file that already exists.
    WriteFileText(Output, "keep me");
    EXPECT_EQ(DecryptError(Container, Output, "wrong"),
              "Invalid Password or Corrupt Key Access Block.");
    EXPECT_EQ(TextOf(ReadFileBytes(Output)), "keep me");
}

TEST(PasswordEncrypt, RefusalsLeaveNoContainer) {
    TTestFolder Folder;
    fs::path Input = Folder / "in.txt", Out = Folder / "out.tdf";
    WriteFileText(Input, "data");
    EXPECT_THAT(
        [&] {
            // The false flag asks for an unencrypted payload, which is refused.
            TTDFManager::EncryptFile(Input, Out, nullptr, nullptr, 1048576, "O", "", false,
                                     Password, "", "BEL", "", "", {});
        },
        ThrowsMessage<EVarnelError>("Varnel-1.0 currently requires encrypted payloads."));
    EXPECT_THAT([&] { EncryptWithPassword(Input, Out, ""); },
                ThrowsMessage<EVarnelError>(
                    "At least one certificate recipient or password access entry is required."));
    EXPECT_THAT([&] { EncryptWithPassword(Input, Out, Password, (Folder / "no").string()); },
                ThrowsMessage<EVarnelError>("Selected metadata file does not exist."));
    // A name with two dots in a row is refused at encryption, with the same message decryption
    // gives for an unsafe name.
    WriteFileText(Folder / "notes..txt", "a name with two dots in a row");
    EXPECT_THAT(
        [&] { EncryptWithPassword(Folder / "notes..txt", Out); },
        ThrowsMessage<EVarnelError>("Manifest payload.source.fileName is not a safe filename."));
    // After all four refusals, no container file exists.
    EXPECT_FALSE(fs::exists(Out));
}

TEST(PasswordEncrypt, EmptyMetadataIsStoredWithTheHashOfNoBytes) {
    TTestFolder Folder;
    fs::path Input = Folder / "in.txt", Out = Folder / "out.tdf", Meta = Folder / "meta";
    WriteFileText(Input, "data");
    WriteFileText(Meta, "");
    // An empty metadata file still produces a metadata entry and a metadata object in the
    // manifest.
    EncryptWithPassword(Input, Out, Password, Meta.string());
    TZipEntries Entries = ReadZipEntries(Out);
    // The entries come in order: manifest, payload, then metadata third.
    ASSERT_EQ(Entries.size(), 3u);
    EXPECT_EQ(Entries[2].first, "0.metadata");
    EXPECT_TRUE(Entries[2].second.empty());
    TVarnelManifest M = TVarnelManifest::FromJson(TextOf(Entries[0].second));
    ASSERT_TRUE(M.metadata);
    EXPECT_EQ(M.metadata->hash.value, "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
}

TEST(PasswordEncrypt, SourceChangedWhileBeingReadLeavesNoContainer) {
    TTestFolder Folder;
    fs::path Input = Folder / "growing.log", Out = Folder / "growing.tdf";
    // 3 << 20 is 3145728 bytes, three full 1048576-byte segments, so reading continues after the
    // first progress report.
    WriteFileBytes(Input, TBytes(3 << 20, 'x'));
    bool Appended = false;
    auto AppendOnce = [&](TProgressPhase APhase, std::uint64_t, std::uint64_t) {
        // Appends only on the first Encrypting report, so the file changes after reading has
        // begun.
        if (APhase == TProgressPhase::Encrypting && !Appended) {
            Appended = true;
            std::ofstream(Input, std::ios::app) << "one more line\n";
        }
    };
    EXPECT_THAT(
        [&] {
            TTDFManager::EncryptFile(Input, Out, nullptr, nullptr, 1048576, "O", "", true, Password,
                                     "", "BEL", "", "", {}, AppendOnce);
        },
        ThrowsMessage<EVarnelError>("The source file changed while it was being read."));
    EXPECT_TRUE(Appended);
    // The change is detected, and no partial container is left at Out.
    EXPECT_FALSE(fs::exists(Out));
}
