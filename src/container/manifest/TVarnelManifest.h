#pragma once

#include "json/JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The in-memory manifest of a container. Plain records with public fields
// that carry the JSON member names themselves; texts are UTF-8. Owned
// children are held by value, so copying a manifest copies the whole tree,
// and two manifests compare equal when every field does.

struct TRootSignature {
    std::string alg;
    std::string kid;
    std::string x5c;
    std::string sig;

    bool operator==(const TRootSignature&) const = default;
};

struct TPayloadSource {
    std::string fileName;
    std::string mimeType;
    std::int64_t fileSize = 0;

    bool operator==(const TPayloadSource&) const = default;
};

struct TManifestHash {
    std::string alg;
    std::string value;

    bool operator==(const TManifestHash&) const = default;
};

struct TVarnelPayload {
    TPayloadSource source;
    std::string compressionAlg;
    TManifestHash hash;

    bool operator==(const TVarnelPayload&) const = default;
};

struct TVarnelMetadata {
    std::string compressionAlg;
    TManifestHash hash;

    bool operator==(const TVarnelMetadata&) const = default;
};

struct TEncryptionMethod {
    std::string algorithm;
    std::string iv;
    std::string ivDerivation;
    std::string keyDerivation;
    std::string contentEncryptionKeyId;

    bool operator==(const TEncryptionMethod&) const = default;
};

struct TRecipientKeyAccess {
    std::string accessMode;
    std::string wrappingAlg;
    std::string p2s;
    std::int32_t p2c = 0;
    std::string url;
    std::string kid;
    std::string ephemeralPublicKey;
    std::string wrappedKey;

    bool operator==(const TRecipientKeyAccess&) const = default;
};

struct TAADInformation {
    std::string profile;
    std::vector<std::string> fields;

    bool operator==(const TAADInformation&) const = default;
};

struct TSegmentItem {
    std::string tag;
    std::int32_t encryptedSegmentSize = 0;

    bool operator==(const TSegmentItem&) const = default;
};

struct TSegmentIntegrity {
    TAADInformation aad;
    std::vector<TSegmentItem> segments;

    bool operator==(const TSegmentIntegrity&) const = default;
};

struct TEncryptionInformation {
    TEncryptionMethod method;
    std::vector<TRecipientKeyAccess> keyAccess;
    TSegmentIntegrity segmentIntegrity;

    bool operator==(const TEncryptionInformation&) const = default;
};

// The security label. "class" is a C++ keyword, so its field is class_; it is
// written and read as the member "class".
struct ToLABELAssertion {
    std::string org;
    std::string class_;
    std::vector<std::string> rel;
    std::vector<std::string> cat;

    bool operator==(const ToLABELAssertion&) const = default;
};

inline constexpr const char* VarnelProfile = "Varnel-1.0";
inline constexpr const char* VarnelCanonicalizationAlg = "JCS-RFC8785";

class TVarnelManifest {
public:
    std::string tdf_spec_version = VarnelProfile;
    std::string objectId;
    std::string createdAt;
    std::string c14nAlg = VarnelCanonicalizationAlg;
    TRootSignature rootSignature;
    TVarnelPayload payload;
    std::optional<TVarnelMetadata> metadata; // only when the container has "0.metadata"
    TEncryptionInformation encryptionInformation;
    ToLABELAssertion oLABEL;

    // The manifest as compact, pure-ASCII JSON: members in field order, the
    // label wrapped as the last root member "assertions", empty texts and
    // arrays and a zero "p2c" left out. Raises "Failed to serialize manifest
    // object." when a text field is not valid UTF-8.
    std::string ToJson() const;

    // Reads a manifest JSON text. Raises "Manifest JSON root is not an
    // object.", "Varnel manifest is missing assertions.oLABEL." or
    // "Unsupported manifest profile. Expected Varnel-1.0.", checked in that
    // order, and "Manifest member \"<path>\" has an invalid value." when a
    // known member has the wrong JSON type or an integer out of range. A text
    // with more JSON values than its size allows is refused while it is read
    // (see ParseManifestJson).
    static TVarnelManifest FromJson(const std::string& AJson);
    // The same of the text already parsed (nothing when it was not JSON).
    static TVarnelManifest FromJsonValue(std::optional<TJsonValue> ARoot);

    bool operator==(const TVarnelManifest&) const = default;
};
