/*
 * Checks the manifest's JSON writer and reader against fixed texts and exact failure messages.
 * FullManifest fills every field, and FullManifestJson is the exact text the writer must give for
 * it, so the two must be edited together. FreshManifestJson is the text of a default-constructed
 * manifest. Parameterized tables drive the escaping and read-failure cases, each of which pins the
 * first check that fails. WithLabel and InvalidMember build the smallest document that passes and
 * the expected message for member-type errors.
 */
#include "container/manifest/TVarnelManifest.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Wraps the matcher so that every failure check compares the full message text, not only the
// exception type.
void ExpectError(const std::function<void()>& AAction, const std::string& AMessage) {
    EXPECT_THAT(AAction, ThrowsMessage<EVarnelError>(AMessage));
}

TRecipientKeyAccess CertificateEntry(std::string AWrappingAlg, std::string AFile, std::string AKid,
                                     std::string AEphemeralKey, std::string AWrappedKey) {
    TRecipientKeyAccess Entry;
    Entry.accessMode = "cert";
    Entry.wrappingAlg = std::move(AWrappingAlg);
    Entry.url = "urn:file:" + AFile;
    Entry.kid = std::move(AKid);
    Entry.ephemeralPublicKey = std::move(AEphemeralKey);
    Entry.wrappedKey = std::move(AWrappedKey);
    return Entry;
}

// A manifest with every field set, as a signed container with a metadata
// entry, two certificate entries and a password entry carries it.
TVarnelManifest FullManifest() {
    TVarnelManifest M;
    M.objectId = "0F8A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B";
    M.createdAt = "2025-01-31T09:05:07Z";
    M.rootSignature = {"ES256", "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08",
                       "MIIBszCCAVmgAwIBAgIU", "c2lnbmF0dXJl"};
    M.payload.source = {"report.pdf", "application/pdf", 2500000};
    M.payload.compressionAlg = "zlib";
    M.payload.hash = {"SHA-256", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="};
    M.metadata =
        TVarnelMetadata{"none", {"SHA-256", "LCa0a2j/xo/5m0U8HTBBNBNCLXBkg7+g+YpeiGJm564="}};
    M.encryptionInformation.method = {"AES-256-GCM", "AAECAwQFBgcICQoL",
                                      "sha256-base-iv-plus-segment-counter", "HKDF-SHA256",
                                      "q1ChjY0Wmh3I1k8mYOo6iEdWhy2sWcIX2XMLD4oN5Bk="};
    auto& Access = M.encryptionInformation.keyAccess;
    // The alice entry has no ephemeral key and the bob entry has one, so the expected text covers
    // both the omitted member and the written one.
    Access.push_back(CertificateEntry("RSA-OAEP-256", "alice.pem", "AA11", "", "UlNBLU9BRVA="));
    Access.push_back(
        CertificateEntry("ECDH-ES+A256KW", "bob.crt", "BB22", "MFkwEwYHKoZIzj0CAQ==", "d3JhcA=="));
    TRecipientKeyAccess Password;
    Password.accessMode = "pass";
    Password.wrappingAlg = "PBES2-HS256+A256KW";
    Password.p2s = "c2JsnDOngXMyZKg1d5YikY==";
    // A nonzero p2c is written; the pruning test below shows that a zero is dropped.
    Password.p2c = 100000;
    Password.wrappedKey = "cGFzc3dvcmQ=";
    Access.push_back(Password);
    auto& Integrity = M.encryptionInformation.segmentIntegrity;
    Integrity.aad = {"Varnel-segment-aad-v1", {"aadProfile", "objectId", "payloadUrl"}};
    Integrity.segments = {{"AAAAAAAAAAAAAAAAAAAAAA==", 1048592},
                          {"/////////////////////w==", 1000}};
    // The four values fill org, class, rel and cat in that order, as the "oLABEL" object of
    // FullManifestJson shows.
    M.oLABEL = {"BEL", "R", {"USA", "FVEY"}, {"TECHNICAL"}};
    return M;
}

// Members appear in a fixed order rather than sorted, and empty texts are absent, so alice's entry
// has no "ephemeralPublicKey". "tdf_spec_version" and "c14nAlg" come from the constructor, since
// FullManifest never sets them.
const std::string FullManifestJson =
    R"({"tdf_spec_version":"Varnel-1.0","objectId":"0F8A1B2C-3D4E-4F50-8A6B-7C8D9E0F1A2B",)"
    R"("createdAt":"2025-01-31T09:05:07Z","c14nAlg":"JCS-RFC8785",)"
    R"("rootSignature":{"alg":"ES256",)"
    R"("kid":"9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08",)"
    R"("x5c":"MIIBszCCAVmgAwIBAgIU","sig":"c2lnbmF0dXJl"},)"
    R"("payload":{"source":{"fileName":"report.pdf","mimeType":"application/pdf",)"
    R"("fileSize":2500000},"compressionAlg":"zlib",)"
    R"("hash":{"alg":"SHA-256","value":"47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="}},)"
    R"("metadata":{"compressionAlg":"none",)"
    R"("hash":{"alg":"SHA-256","value":"LCa0a2j/xo/5m0U8HTBBNBNCLXBkg7+g+YpeiGJm564="}},)"
    R"("encryptionInformation":{"method":{"algorithm":"AES-256-GCM","iv":"AAECAwQFBgcICQoL",)"
    R"("ivDerivation":"sha256-base-iv-plus-segment-counter","keyDerivation":"HKDF-SHA256",)"
    R"("contentEncryptionKeyId":"q1ChjY0Wmh3I1k8mYOo6iEdWhy2sWcIX2XMLD4oN5Bk="},)"
    R"("keyAccess":[)"
    R"({"accessMode":"cert","wrappingAlg":"RSA-OAEP-256","url":"urn:file:alice.pem",)"
    R"("kid":"AA11","wrappedKey":"UlNBLU9BRVA="},)"
    R"({"accessMode":"cert","wrappingAlg":"ECDH-ES+A256KW","url":"urn:file:bob.crt",)"
    R"("kid":"BB22","ephemeralPublicKey":"MFkwEwYHKoZIzj0CAQ==","wrappedKey":"d3JhcA=="},)"
    R"({"accessMode":"pass","wrappingAlg":"PBES2-HS256+A256KW",)"
    R"("p2s":"c2FsdHNhbHRzYWx0c2FsdA==","p2c":100000,"wrappedKey":"cGFzc3dvcmQ="}],)"
    R"("segmentIntegrity":{"aad":{"profile":"Varnel-segment-aad-v1",)"
    R"("fields":["aadProfile","objectId","payloadUrl"]},)"
    R"("segments":[{"tag":"AAAAAAAAAAAAAAAAAAAAAA==","encryptedSegmentSize":1048592},)"
    R"({"tag":"/////////////////////w==","encryptedSegmentSize":1000}]}},)"
    R"("assertions":{"oLABEL":{"org":"BEL","class":"R","rel":["USA","FVEY"],"cat":["TECHNICAL"]}}})";

// A default manifest keeps its two constructor texts, writes fileSize even at 0, writes nested
// objects as {} even when empty, and leaves out metadata, which has no value, and keyAccess and
// segments, which are empty arrays.
const std::string FreshManifestJson =
    R"({"tdf_spec_version":"Varnel-1.0","c14nAlg":"JCS-RFC8785","rootSignature":{},)"
    R"("payload":{"source":{"fileSize":0},"hash":{}},)"
    R"("encryptionInformation":{"method":{},"segmentIntegrity":{"aad":{}}},)"
    R"("assertions":{"oLABEL":{}}})";

TEST(ManifestToJson, FreshManifestKeepsOnlyDefaultsAndEmptyObjects) {
    EXPECT_EQ(TVarnelManifest().ToJson(), FreshManifestJson);
}

TEST(ManifestToJson, FullManifestInMemberOrder) {
    EXPECT_EQ(FullManifest().ToJson(), FullManifestJson);
}

// Traces the pruning rules. An emplaced but empty metadata still appears with its hash object, and
// an all-empty key entry becomes {}. A p2c of -1 is written because only 0 is dropped, and a
// segment with an empty tag keeps its size 0. An array with one non-empty element is written
// whole, keeping the empty string.
TEST(ManifestToJson, PrunesOnlyEmptyTextsEmptyArraysAndZeroP2c) {
    TVarnelManifest M;
    M.metadata.emplace();
    M.encryptionInformation.keyAccess.emplace_back(); // all empty, p2c 0
    TRecipientKeyAccess Negative;
    Negative.p2c = -1;
    M.encryptionInformation.keyAccess.push_back(Negative);
    M.encryptionInformation.segmentIntegrity.segments.push_back({"", 0});
    M.oLABEL.rel = {"", "X"};
    EXPECT_EQ(M.ToJson(),
              R"({"tdf_spec_version":"Varnel-1.0","c14nAlg":"JCS-RFC8785","rootSignature":{},)"
              R"("payload":{"source":{"fileSize":0},"hash":{}},"metadata":{"hash":{}},)"
              R"("encryptionInformation":{"method":{},"keyAccess":[{},{"p2c":-1}],)"
              R"("segmentIntegrity":{"aad":{},"segments":[{"encryptedSegmentSize":0}]}},)"
              R"("assertions":{"oLABEL":{"rel":["","X"]}}})");
}

// FileName holds the raw bytes given to the writer, and Written the exact text expected between
// the quotes of "fileName".
struct TEscapeCase {
    const char* Name;
    std::string FileName;
    std::string Written;
};

// Makes test listings show the case name instead of the string bytes.
void PrintTo(const TEscapeCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ManifestEscaping : public testing::TestWithParam<TEscapeCase> {};

// Checks three things for each case: the written form, that every output byte lies in 1..0x7F, and
// that reading the text back gives the original bytes.
TEST_P(ManifestEscaping, WritesPureAsciiAndReadsBack) {
    TVarnelManifest M;
    M.payload.source.fileName = GetParam().FileName;
    const std::string Json = M.ToJson();
    EXPECT_NE(Json.find("\"fileName\":\"" + GetParam().Written + "\""), std::string::npos) << Json;
    // With a signed char, bytes from 0x80 up are negative and fail C > 0; with an unsigned char
    // they fail C < 0x80. The check therefore holds either way, and it also rejects a raw NUL.
    EXPECT_TRUE(std::all_of(Json.begin(), Json.end(), [](char C) { return C > 0 && C < 0x80; }));
    EXPECT_EQ(TVarnelManifest::FromJson(Json).payload.source.fileName, GetParam().FileName);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManifestEscaping,
    testing::Values(
        TEscapeCase{"AccentedName", "caf\xC3\xA9.txt", "caf\\u00E9.txt"},
        TEscapeCase{"Slash", "dir/name", "dir/name"},
        TEscapeCase{"QuoteAndBackslash", "a\"b\\c", "a\\\"b\\\\c"},
        TEscapeCase{"ShortEscapes", "\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
        TEscapeCase{"OtherControls", std::string("\0\x01\x1F", 3), "\\u0000\\u0001\\u001F"},
        TEscapeCase{"DeleteAndPrintable", "\x7F~ ", "\x7F~ "},
        TEscapeCase{"FirstNonAscii", "\xC2\x80", "\\u0080"},
        TEscapeCase{"ThreeByteCharacters", "\xE2\x82\xAC\xEF\xBF\xBF", "\\u20AC\\uFFFF"},
        TEscapeCase{"SurrogatePair", "\xF0\x9F\x98\x80", "\\uD83D\\uDE00"}),
    CaseName);

// Invalid UTF-8 anywhere makes ToJson throw rather than return text: here a stray 0xFF in a name,
// or a lead byte 0xC3 cut off at the end of an array element.
TEST(ManifestToJson, RefusesTextThatIsNotUtf8) {
    TVarnelManifest BadName;
    BadName.payload.source.fileName = "name\xFF";
    ExpectError([&] { BadName.ToJson(); }, "Failed to serialize manifest object.");
    TVarnelManifest BadLabel;
    BadLabel.oLABEL.rel = {"ok", "\xC3"};
    ExpectError([&] { BadLabel.ToJson(); }, "Failed to serialize manifest object.");
}

// Runs on both the full and the default manifest. The second comparison also checks that writing
// gives the same text after a read.
TEST(ManifestRoundTrip, GivesBackEveryField) {
    for (const TVarnelManifest& Original : {FullManifest(), TVarnelManifest()}) {
        const TVarnelManifest Read = TVarnelManifest::FromJson(Original.ToJson());
        EXPECT_EQ(Read, Original);
        EXPECT_EQ(Read.ToJson(), Original.ToJson());
    }
}

// Only assertions.oLABEL is required. Every other member may be absent and keeps its constructor
// value, including the two defaults checked here and an empty optional metadata.
TEST(ManifestFromJson, MissingMembersKeepConstructorValues) {
    const TVarnelManifest Read = TVarnelManifest::FromJson(R"({"assertions":{"oLABEL":{}}})");
    EXPECT_EQ(Read, TVarnelManifest());
    EXPECT_EQ(Read.tdf_spec_version, "Varnel-1.0");
    EXPECT_EQ(Read.c14nAlg, "JCS-RFC8785");
    EXPECT_FALSE(Read.metadata.has_value());
}

// The profile is compared ignoring letter case, but the stored value keeps the case it had in the
// input.
TEST(ManifestFromJson, AcceptsProfileInAnyLetterCase) {
    for (const char* Profile : {"varnel-1.0", "VARNEL-1.0"}) {
        const TVarnelManifest Read = TVarnelManifest::FromJson(
            R"({"tdf_spec_version":")" + std::string(Profile) + R"(","assertions":{"oLABEL":{}}})");
        EXPECT_EQ(Read.tdf_spec_version, Profile);
    }
}

TEST(ManifestFromJson, DecodesEscapedAndRawText) {
    const TVarnelManifest Read = TVarnelManifest::FromJson(
        "{\"payload\":{\"source\":{\"fileName\":\"\xC3\xA9\\u00e9\\/\\ud83d\\ude00\"}},"
        "\"assertions\":{\"oLABEL\":{\"org\":\"BEL\"}}}");
    EXPECT_EQ(Read.payload.source.fileName, "\xC3\xA9\xC3\xA9/\xF0\x9F\x98\x80");
    EXPECT_EQ(Read.oLABEL.org, "BEL");
}

// Unknown members at any depth are skipped whatever their type. An oLABEL at the root is ignored
// because only the one under assertions is read, so org comes out "BEL", not "STRAY".
TEST(ManifestFromJson, IgnoresUnknownMembersAndAStrayRootLabel) {
    const TVarnelManifest Read = TVarnelManifest::FromJson(
        R"({"future":{"x":[1,{}]},"oLABEL":{"org":"STRAY"},)"
        R"("payload":{"extra":null,"compressionAlg":"zlib"},)"
        R"("assertions":{"other":1,"oLABEL":{"org":"BEL","more":true}}})");
    EXPECT_EQ(Read.payload.compressionAlg, "zlib");
    EXPECT_EQ(Read.oLABEL.org, "BEL");
}

// Message is the exact text FromJson must throw for Json.
struct TFailureCase {
    const char* Name;
    std::string Json;
    std::string Message;
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ManifestFromJsonFailure : public testing::TestWithParam<TFailureCase> {};

// Each case puts one defect into an otherwise valid document, or two defects where the one checked
// first must win.
TEST_P(ManifestFromJsonFailure, ReportsTheFirstFailedCheck) {
    ExpectError([&] { TVarnelManifest::FromJson(GetParam().Json); }, GetParam().Message);
}

// NotJson is used for text that is not JSON at all and also for errors found while parsing, namely
// repeated names and invalid UTF-8.
const std::string NotJson = "Manifest JSON root is not an object.";
const std::string NoLabel = "Varnel manifest is missing assertions.oLABEL.";
const std::string BadProfile = "Unsupported manifest profile. Expected Varnel-1.0.";

// Anything the parser refuses ends with NotJson. That covers empty or blank text, an unclosed
// object, text after the root, a second root value, a member name repeated within one object at
// any level, and invalid UTF-8 inside a string.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ManifestFromJsonFailure,
    testing::Values(
        TFailureCase{"Empty", "", NotJson}, TFailureCase{"Unclosed", "{", NotJson},
        TFailureCase{"Whitespace", "  ", NotJson},
        TFailureCase{"TrailingText", R"({"assertions":{"oLABEL":{}}} x)", NotJson},
        TFailureCase{"SecondValue", R"({"assertions":{"oLABEL":{}}}{})", NotJson},
        TFailureCase{"RepeatedRootMember",
                     R"({"assertions":{"oLABEL":{}},"objectId":"a","objectId":"b"})", NotJson},
        TFailureCase{"RepeatedLabelMember", R"({"assertions":{"oLABEL":{"org":"A","org":"B"}}})",
                     NotJson},
        TFailureCase{"RepeatedAssertions",
                     R"({"assertions":{"oLABEL":{}},"assertions":{"oLABEL":{}}})", NotJson},
        TFailureCase{"InvalidUtf8", "{\"assertions\":{\"oLABEL\":{\"org\":\"\xFF\"}}}", NotJson}),
    CaseName);

// A root that parses but is not an object reports the missing label, not NotJson. The label must
// be an object inside an object named "assertions", and its name is matched with letter case,
// unlike the profile value.
INSTANTIATE_TEST_SUITE_P(
    Label, ManifestFromJsonFailure,
    testing::Values(
        TFailureCase{"ArrayRoot", "[]", NoLabel}, TFailureCase{"StringRoot", "\"text\"", NoLabel},
        TFailureCase{"NumberRoot", "42", NoLabel}, TFailureCase{"NullRoot", "null", NoLabel},
        TFailureCase{"EmptyObject", "{}", NoLabel},
        TFailureCase{"LabelAtRoot", R"({"oLABEL":{}})", NoLabel},
        TFailureCase{"NoLabel", R"({"assertions":{}})", NoLabel},
        TFailureCase{"AssertionsArray", R"({"assertions":[{"oLABEL":{}}]})", NoLabel},
        TFailureCase{"LabelArray", R"({"assertions":{"oLABEL":[]}})", NoLabel},
        TFailureCase{"LabelNull", R"({"assertions":{"oLABEL":null}})", NoLabel},
        TFailureCase{"LabelWrongCase", R"({"assertions":{"OLABEL":{}}})", NoLabel},
        // the label check comes before the profile check
        TFailureCase{"LabelBeforeProfile", R"({"tdf_spec_version":"Varnel-2.0"})", NoLabel}),
    CaseName);

// Apart from letter case, the profile must equal "Varnel-1.0" exactly. Another minor version, a
// prefix match such as "Varnel-10", a trailing space and the empty text are all refused.
INSTANTIATE_TEST_SUITE_P(
    Profile, ManifestFromJsonFailure,
    testing::Values(
        TFailureCase{"MinorVersion",
                     R"({"tdf_spec_version":"Varnel-1.1","assertions":{"oLABEL":{}}})", BadProfile},
        TFailureCase{"Version10", R"({"tdf_spec_version":"Varnel-10","assertions":{"oLABEL":{}}})",
                     BadProfile},
        TFailureCase{"TrailingSpace",
                     R"({"tdf_spec_version":"Varnel-1.0 ","assertions":{"oLABEL":{}}})",
                     BadProfile},
        TFailureCase{"Empty", R"({"tdf_spec_version":"","assertions":{"oLABEL":{}}})", BadProfile}),
    CaseName);

// WithLabel("") gives {"assertions":{"oLABEL":{}}}, and WithLabel(R"("a":1)") gives
// {"a":1,"assertions":{"oLABEL":{}}}. The comma is added only when members are given, so the
// result stays valid JSON.
std::string WithLabel(const std::string& AMembers, const std::string& ALabel = "{}") {
    return "{" + AMembers + (AMembers.empty() ? "" : ",") + R"("assertions":{"oLABEL":)" + ALabel +
           "}}";
}

// Paths use dots for members and [n] for zero-based array indices, as in
// encryptionInformation.keyAccess[0].p2c.
std::string InvalidMember(const std::string& APath) {
    return "Manifest member \"" + APath + "\" has an invalid value.";
}

// A member of the wrong JSON type is refused instead of being read as empty or 0.
INSTANTIATE_TEST_SUITE_P(
    MemberTypes, ManifestFromJsonFailure,
    testing::Values(
        TFailureCase{"ObjectIdNumber", WithLabel(R"("objectId":5)"), InvalidMember("objectId")},
        TFailureCase{"ProfileNull", WithLabel(R"("tdf_spec_version":null)"),
                     InvalidMember("tdf_spec_version")},
        TFailureCase{"FileSizeString", WithLabel(R"("payload":{"source":{"fileSize":"12"}})"),
                     InvalidMember("payload.source.fileSize")},
        TFailureCase{"FileSizeFraction", WithLabel(R"("payload":{"source":{"fileSize":1.5}})"),
                     InvalidMember("payload.source.fileSize")},
        TFailureCase{"FileSizeExponent", WithLabel(R"("payload":{"source":{"fileSize":1e3}})"),
                     InvalidMember("payload.source.fileSize")},
        TFailureCase{"FileSizeBeyondInt64",
                     WithLabel(R"("payload":{"source":{"fileSize":9223372036854775808}})"),
                     InvalidMember("payload.source.fileSize")},
        TFailureCase{"PayloadArray", WithLabel(R"("payload":[])"), InvalidMember("payload")},
        TFailureCase{"MetadataNull", WithLabel(R"("metadata":null)"), InvalidMember("metadata")},
        TFailureCase{"KeyAccessObject", WithLabel(R"("encryptionInformation":{"keyAccess":{}})"),
                     InvalidMember("encryptionInformation.keyAccess")},
        TFailureCase{"KeyAccessEntryNumber",
                     WithLabel(R"("encryptionInformation":{"keyAccess":[{},1]})"),
                     InvalidMember("encryptionInformation.keyAccess[1]")},
        TFailureCase{"P2cBeyondInt32",
                     WithLabel(R"("encryptionInformation":{"keyAccess":[{"p2c":3000000000}]})"),
                     InvalidMember("encryptionInformation.keyAccess[0].p2c")},
        TFailureCase{
            "SegmentSizeBelowInt32",
            WithLabel(
                R"("encryptionInformation":{"segmentIntegrity":{"segments":[{"encryptedSegmentSize":-2147483649}]}})"),
            InvalidMember(
                "encryptionInformation.segmentIntegrity.segments[0].encryptedSegmentSize")},
        TFailureCase{"LabelRelNumber", WithLabel("", R"({"rel":["a",2]})"),
                     InvalidMember("assertions.oLABEL.rel[1]")},
        TFailureCase{"LabelClassBool", WithLabel("", R"({"class":true})"),
                     InvalidMember("assertions.oLABEL.class")}),
    CaseName);

// The values at the very ends of each integer range are accepted: INT64_MAX for fileSize,
// INT32_MAX for p2c and INT32_MIN for a segment size. The member-type table refuses one step past
// each, such as 9223372036854775808 and -2147483649.
TEST(ManifestFromJson, KeepsIntegerLimits) {
    const TVarnelManifest Read = TVarnelManifest::FromJson(
        WithLabel(R"("payload":{"source":{"fileSize":9223372036854775807}},)"
                  R"("encryptionInformation":{"keyAccess":[{"p2c":2147483647}],)"
                  R"("segmentIntegrity":{"segments":[{"encryptedSegmentSize":-2147483648}]}})"));
    EXPECT_EQ(Read.payload.source.fileSize, INT64_MAX);
    EXPECT_EQ(Read.encryptionInformation.keyAccess.at(0).p2c, INT32_MAX);
    EXPECT_EQ(Read.encryptionInformation.segmentIntegrity.segments.at(0).encryptedSegmentSize,
              INT32_MIN);
}

} // namespace
