#pragma once

#include "container/manifest/TVarnelManifest.h"

#include <concepts>
#include <optional>
#include <type_traits>

// The one list of each manifest record's members, in writing order, with the
// field that holds each. The JSON writer and reader both walk these lists,
// so a member's name, position and field are stated exactly once.
// AVisit is called as AVisit("member", field).

// A field that may be absent (the manifest's "metadata").
template <class T> inline constexpr bool IsOptionalField = false;
template <class T> inline constexpr bool IsOptionalField<std::optional<T>> = true;

template <class TRecord, class TModel>
concept RecordOf = std::same_as<std::remove_const_t<TRecord>, TModel>;

template <RecordOf<TRootSignature> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("alg", A.alg);
    AVisit("kid", A.kid);
    AVisit("x5c", A.x5c);
    AVisit("sig", A.sig);
}

template <RecordOf<TPayloadSource> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("fileName", A.fileName);
    AVisit("mimeType", A.mimeType);
    AVisit("fileSize", A.fileSize);
}

template <RecordOf<TManifestHash> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("alg", A.alg);
    AVisit("value", A.value);
}

template <RecordOf<TVarnelPayload> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("source", A.source);
    AVisit("compressionAlg", A.compressionAlg);
    AVisit("hash", A.hash);
}

template <RecordOf<TVarnelMetadata> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("compressionAlg", A.compressionAlg);
    AVisit("hash", A.hash);
}

template <RecordOf<TEncryptionMethod> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("algorithm", A.algorithm);
    AVisit("iv", A.iv);
    AVisit("ivDerivation", A.ivDerivation);
    AVisit("keyDerivation", A.keyDerivation);
    AVisit("contentEncryptionKeyId", A.contentEncryptionKeyId);
}

template <RecordOf<TRecipientKeyAccess> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("accessMode", A.accessMode);
    AVisit("wrappingAlg", A.wrappingAlg);
    AVisit("p2s", A.p2s);
    AVisit("p2c", A.p2c);
    AVisit("url", A.url);
    AVisit("kid", A.kid);
    AVisit("ephemeralPublicKey", A.ephemeralPublicKey);
    AVisit("wrappedKey", A.wrappedKey);
}

template <RecordOf<TAADInformation> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("profile", A.profile);
    AVisit("fields", A.fields);
}

template <RecordOf<TSegmentItem> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("tag", A.tag);
    AVisit("encryptedSegmentSize", A.encryptedSegmentSize);
}

template <RecordOf<TSegmentIntegrity> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("aad", A.aad);
    AVisit("segments", A.segments);
}

template <RecordOf<TEncryptionInformation> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("method", A.method);
    AVisit("keyAccess", A.keyAccess);
    AVisit("segmentIntegrity", A.segmentIntegrity);
}

template <RecordOf<ToLABELAssertion> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("org", A.org);
    AVisit("class", A.class_);
    AVisit("rel", A.rel);
    AVisit("cat", A.cat);
}

// The label is listed in its field position; the manifest writer and reader
// move it to and from "assertions".
template <RecordOf<TVarnelManifest> R, class V> void VisitFields(R& A, V&& AVisit) {
    AVisit("tdf_spec_version", A.tdf_spec_version);
    AVisit("objectId", A.objectId);
    AVisit("createdAt", A.createdAt);
    AVisit("c14nAlg", A.c14nAlg);
    AVisit("rootSignature", A.rootSignature);
    AVisit("payload", A.payload);
    AVisit("metadata", A.metadata);
    AVisit("encryptionInformation", A.encryptionInformation);
    AVisit("oLABEL", A.oLABEL);
}
