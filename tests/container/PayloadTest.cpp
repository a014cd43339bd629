/*
 * Tests the segmented, compressed and encrypted payload format from both sides. The tests rebuild
 * the format independently with zlib, SHA-256 and OpenSSL's GCM calls, so the writer's output and
 * the reader's input are checked against a second implementation. The writer's parallel Deflate
 * stream must inflate with plain zlib and give the same bytes on any thread count. The tests then
 * push sealed payloads through TPayloadProcessor: segment boundaries, progress callbacks, altered
 * payloads, malformed streams, both inflate engines and random input. Every failure must leave no
 * output or temporary file behind.
 */
#include "container/payload/ParallelDeflate.h"
#include "container/payload/SegmentAAD.h"
#include "container/payload/TPayloadProcessor.h"
#include "container/payload/TStreamInflater.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/OpenSSLHolders.h"
#include "platform/Error.h"
#include "platform/Random.h"
#include "support/DamagedStreams.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <random>

#include <openssl/sha.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Length of a GCM tag; each segment's ciphertext in the payload is followed by one tag of this
// size.
constexpr std::size_t TagSize = 16;
constexpr std::int32_t MiB = 1024 * 1024;
// The single text the reader reports for any GCM failure, whatever its cause: wrong key, IV or
// AAD, changed ciphertext, or swapped segments.
const std::string IntegrityFailure =
    "Segment Integrity Check Failed (Bad Password or Corrupt Data)";

// The reference stream: zlib's one-shot compress2 at level 6.
TBytes ZlibCompress(const TBytes& APlain) {
    // compressBound gives the worst-case output size, so one compress2 call always fits; the
    // vector is shrunk to the real length afterwards.
    uLongf Size = compressBound(APlain.size());
    TBytes Out(Size);
    EXPECT_EQ(compress2(Out.data(), &Size, APlain.data(), APlain.size(), 6), Z_OK);
    Out.resize(Size);
    return Out;
}

// The stream the writer produces, compressed in memory on AWorkers threads.
TBytes ParallelStream(const TBytes& APlain, std::size_t AWorkers = 0) {
    // Read is shared by the source callback across calls; the source hands out the next slice of
    // APlain, and returns 0 once all of it has been given.
    std::size_t Read = 0;
    TBytes Stream;
    DeflateInParallel(
        [&](std::span<std::uint8_t> ABuffer) {
            std::size_t Count = std::min(ABuffer.size(), APlain.size() - Read);
            std::copy_n(APlain.begin() + Read, Count, ABuffer.begin());
            Read += Count;
            return Count;
        },
        [&](std::span<const std::uint8_t> AData) {
            Stream.insert(Stream.end(), AData.begin(), AData.end());
        },
        AWorkers);
    return Stream;
}

TBytes ZlibUncompress(const TBytes& AStream, std::size_t AExpectedSize) {
    uLongf Size = AExpectedSize;
    // Allocates at least one byte so data() points at storage even for an expected size of 0; Size
    // still starts at 0, so an empty result resizes back to empty.
    TBytes Out(std::max<std::size_t>(AExpectedSize, 1));
    EXPECT_EQ(uncompress(Out.data(), &Size, AStream.data(), AStream.size()), Z_OK);
    Out.resize(Size);
    return Out;
}

// The IV rule written out independently of the code under test.
TBytes ReferenceIV(const TBytes& ABaseIV, std::int32_t AIndex) {
    // Hashes the base IV followed by the index as 4 little-endian bytes, then keeps the first 12
    // bytes of the digest. For index 0x01020304 the bytes 04 03 02 01 are appended; for -1 the
    // bytes FF FF FF FF are.
    TBytes Input(ABaseIV);
    for (int Shift = 0; Shift < 32; Shift += 8)
        Input.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(AIndex) >> Shift));
    TBytes Digest(SHA256_DIGEST_LENGTH);
    SHA256(Input.data(), Input.size(), Digest.data());
    Digest.resize(12);
    return Digest;
}

// A fresh random 32-byte data key, a 12-byte base IV and the AAD for a new object id; each
// instance is independent of any other.
struct TKeys {
    TBytes DEK = RandomBytes(32);
    TBytes BaseIV = RandomBytes(12);
    TBytes AAD = BuildSegmentAAD(NewGuidText());
};

// One AES-256-GCM segment with plain EVP calls: the format as a reader
// outside this code base would apply it.
TBytes ReferenceGcm(bool AEncrypt, const TKeys& AKeys, std::int32_t AIndex, const TBytes& AIn,
                    TBytes& ATag) {
    TCipherCtxPtr Context(EVP_CIPHER_CTX_new());
    TBytes IV = ReferenceIV(AKeys.BaseIV, AIndex);
    EXPECT_EQ(EVP_CipherInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, AKeys.DEK.data(),
                                IV.data(), AEncrypt ? 1 : 0),
              1);
    int Length = 0;
    // GCM takes the AAD through an update with no output buffer, and it must come before any
    // ciphertext or plaintext.
    EXPECT_EQ(EVP_CipherUpdate(Context.get(), nullptr, &Length, AKeys.AAD.data(),
                               static_cast<int>(AKeys.AAD.size())),
              1);
    // On decryption the expected tag must be set before the final call, which fails unless the tag
    // matches; the EXPECT_EQ on that call records the mismatch.
    if (!AEncrypt)
        EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_SET_TAG, TagSize, ATag.data());
    // GCM emits exactly one output byte per input byte; the spare 16 bytes are only headroom, and
    // the resize trims Out to the length actually written.
    TBytes Out(AIn.size() + 16);
    EXPECT_EQ(EVP_CipherUpdate(Context.get(), Out.data(), &Length, AIn.data(),
                               static_cast<int>(AIn.size())),
              1);
    Out.resize(static_cast<std::size_t>(Length));
    std::uint8_t Rest[EVP_MAX_BLOCK_LENGTH];
    int Final = 0;
    EXPECT_EQ(EVP_CipherFinal_ex(Context.get(), Rest, &Final), 1);
    // On encryption the tag is only available after the final call, so it is fetched here.
    if (AEncrypt) {
        ATag.resize(TagSize);
        EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_GET_TAG, TagSize, ATag.data());
    }
    return Out;
}

struct TSealed {
    TBytes Payload;
    TSegmentList Segments;
    std::string Hash;
};

// Seals an arbitrary "compressed stream" the way the format lays it out, so
// tests can hand the reader streams the writer would never produce.
TSealed ReferenceSeal(const TKeys& AKeys, const TBytes& AStream, std::size_t ASegmentSize) {
    TSealed Sealed;
    // Cuts the stream into ASegmentSize slices; the last slice holds whatever is left, and an
    // empty stream yields no segments at all. For example, 10 bytes in slices of 4 give segments
    // of 4, 4 and 2.
    for (std::size_t At = 0, Index = 0; At < AStream.size(); At += ASegmentSize, ++Index) {
        TBytes Plain(AStream.begin() + At,
                     AStream.begin() + std::min(AStream.size(), At + ASegmentSize));
        TBytes Tag;
        TBytes Cipher = ReferenceGcm(true, AKeys, static_cast<std::int32_t>(Index), Plain, Tag);
        Sealed.Payload.insert(Sealed.Payload.end(), Cipher.begin(), Cipher.end());
        Sealed.Payload.insert(Sealed.Payload.end(), Tag.begin(), Tag.end());
        // The list entry carries the Base64 of the tag and the plaintext slice size; the third
        // member is left value-initialized.
        Sealed.Segments.push_back(
            {BytesToBase64(Tag), static_cast<std::int32_t>(Plain.size()), {}});
    }
    return Sealed;
}

// Opens every segment on its own with plain EVP and joins the plaintexts.
TBytes ReferenceOpen(const TKeys& AKeys, const TBytes& APayload, const TSegmentList& ASegments) {
    TBytes Stream;
    std::size_t At = 0;
    // Each segment occupies its listed size plus TagSize bytes of payload, and the segment index
    // alone selects its IV.
    for (std::size_t Index = 0; Index < ASegments.size(); ++Index) {
        auto Size = static_cast<std::size_t>(ASegments[Index].SegmentSize);
        TBytes Cipher(APayload.begin() + At, APayload.begin() + At + Size);
        TBytes Tag(APayload.begin() + At + Size, APayload.begin() + At + Size + TagSize);
        TBytes Plain = ReferenceGcm(false, AKeys, static_cast<std::int32_t>(Index), Cipher, Tag);
        Stream.insert(Stream.end(), Plain.begin(), Plain.end());
        At += Size + TagSize;
    }
    // The segments must account for every payload byte, so trailing bytes make the reference
    // reader fail the test.
    EXPECT_EQ(At, APayload.size());
    return Stream;
}

std::size_t FilesIn(const fs::path& AFolder) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(AFolder), fs::directory_iterator()));
}

class PayloadTest : public ::testing::Test {
protected:
    // Writes APlain to plain.bin and seals it into payload.bin with the fixture's keys, so a later
    // Decrypt call replaces that same payload file.
    TSealed Encrypt(const TBytes& APlain, std::int32_t ASegmentSize) {
        WriteFileBytes(FFolder / "plain.bin", APlain);
        TSealed Sealed;
        EXPECT_TRUE(TPayloadProcessor::EncryptFile(FFolder / "plain.bin", FFolder / "payload.bin",
                                                   FKeys.DEK, FKeys.BaseIV, FKeys.AAD, ASegmentSize,
                                                   Sealed.Segments, Sealed.Hash));
        Sealed.Payload = ReadFileBytes(FFolder / "payload.bin");
        return Sealed;
    }

    // Overwrites payload.bin with APayload before decrypting it into restored.bin, so the folder's
    // file count stays the same across calls.
    bool Decrypt(const TBytes& APayload, const TSegmentList& ASegments, const TKeys& AKeys,
                 std::optional<std::int64_t> AExpectedSize = std::nullopt) {
        WriteFileBytes(FFolder / "payload.bin", APayload);
        return TPayloadProcessor::DecryptFile(FFolder / "payload.bin", Output(), AKeys.DEK,
                                              AKeys.BaseIV, AKeys.AAD, ASegments, AExpectedSize);
    }

    fs::path Output() const { return FFolder / "restored.bin"; }

    TTestFolder FFolder;
    TKeys FKeys;
};

// ---------------------------------------------------------------------------
// IV derivation, digest and AAD

TEST(DeriveSegmentIV, KnownVectors) {
    // Fixed input and output vectors pin the derivation byte for byte, independently of
    // ReferenceIV.
    const TBytes BaseIV = HexToBytes("000102030405060708090A0B");
    const std::pair<std::int32_t, std::string> Cases[] = {
        {0, "156C75532B78CF2601ACA8C1"},
        {1, "FD35431EF5AFB5680CBAB370"},
        {3, "FF9FDA6F8C840DACF32D9FA7"},
    };
    for (const auto& [Index, Expected] : Cases)
        EXPECT_EQ(BytesToHex(TPayloadProcessor::DeriveSegmentIV(BaseIV, Index)), Expected) << Index;
}

TEST(DeriveSegmentIV, HashesIndexAsSigned32BitLittleEndian) {
    const TBytes BaseIV = PseudoRandomBytes(12, 1);
    // Covers indices whose 4 bytes differ, plus the sign and range extremes, which is where a
    // different width or byte order would show.
    for (std::int32_t Index : {256, 0x01020304, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(TPayloadProcessor::DeriveSegmentIV(BaseIV, Index), ReferenceIV(BaseIV, Index))
            << Index;
    // Any base IV length is hashed as it is.
    EXPECT_EQ(TPayloadProcessor::DeriveSegmentIV({}, 5), ReferenceIV({}, 5));
}

TEST(CalculateSHA256, HashesNothingForNullOrNonPositiveLength) {
    const std::string Empty = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";
    const char Abc[] = "abc";
    // A null pointer, a zero length and a negative length must all give the digest of no input at
    // all.
    EXPECT_EQ(BytesToHex(TPayloadProcessor::CalculateSHA256(nullptr, 10)), Empty);
    EXPECT_EQ(BytesToHex(TPayloadProcessor::CalculateSHA256(Abc, 0)), Empty);
    EXPECT_EQ(BytesToHex(TPayloadProcessor::CalculateSHA256(Abc, -3)), Empty);
    EXPECT_EQ(BytesToHex(TPayloadProcessor::CalculateSHA256(Abc, 3)),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

// Pins the exact AAD text and its length, since any change to it makes every existing payload fail
// authentication.
TEST(BuildSegmentAAD, IsThe113ByteObjectForAGuid) {
    const std::string Guid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
    const std::string Expected = "{\"aadProfile\":\"Varnel-segment-aad-v1\",\"objectId\":\"" +
                                 Guid + "\",\"payloadUrl\":\"0.payload\"}";
    EXPECT_EQ(TextOf(BuildSegmentAAD(Guid)), Expected);
    EXPECT_EQ(BuildSegmentAAD(Guid).size(), 113u);
}

TEST(BuildSegmentAAD, EscapesQuotesAndBackslashesOfTheObjectId) {
    EXPECT_EQ(JsonEscapeText(R"(a"b\c)"), R"(a\"b\\c)");
    // Escapes the backslash before the quote; doing it the other way round would double the
    // backslash added for the quote.
    EXPECT_EQ(JsonEscapeText(R"(\")"), R"(\\\")");
    EXPECT_EQ(
        TextOf(BuildSegmentAAD(R"(id"\é)")),
        R"({"aadProfile":"Varnel-segment-aad-v1","objectId":"id\"\\é","payloadUrl":"0.payload"})");
}

// A raw newline cannot stand in a JSON string, so canonicalization must throw rather than build an
// AAD.
TEST(BuildSegmentAAD, RejectsAnObjectIdThatCannotBeAJsonString) {
    EXPECT_THAT([] { BuildSegmentAAD("bad\nid"); },
                ThrowsMessage<EVarnelError>("JSON canonicalization failed: invalid JSON."));
}

// ---------------------------------------------------------------------------
// Segment boundaries: every case is checked against the writer's stream

struct TBoundaryCase {
    const char* Name;
    std::function<TBytes()> Input;
    // The segment size, chosen from the length L of the compressed stream.
    std::function<std::int32_t(std::size_t)> SegmentSize;
    // 0 means the full segment size; a positive value is the exact expected size; -1 means L minus
    // the bytes of all earlier segments.
    std::size_t ExpectedSegments;
    std::int32_t ExpectedLastSize; // 0: the segment size; -1: what the others leave of L
};

// Random input of at least AMinimum bytes whose compressed length satisfies APredicate.
TBytes RandomWithStreamLength(unsigned AMinimum, std::function<bool(std::size_t)> APredicate) {
    // Tries sizes upward from AMinimum, each with its own seed, and compresses every candidate in
    // full until the stream length fits the predicate.
    for (unsigned Size = AMinimum;; ++Size) {
        TBytes Input = PseudoRandomBytes(Size, Size);
        if (APredicate(ParallelStream(Input).size()))
            return Input;
    }
}

// Worked sizes: the empty input compresses to 8 bytes, so segments of 7 leave a last segment of 1.
// In SegmentsLargerThanBuffers an even L with size L/2-1 leaves 2 bytes for a third segment, e.g.
// L=3,200,000 gives 1,599,999, 1,599,999 and 2.
const TBoundaryCase BoundaryCases[] = {
    {"EmptyInputIsOneEightByteSegment", [] { return TBytes(); }, [](std::size_t) { return MiB; }, 1,
     8},
    {"EmptyInputExactlyOneSegment", [] { return TBytes(); }, [](std::size_t) { return 8; }, 1, 0},
    {"EmptyInputExactlyTwoSegments", [] { return TBytes(); }, [](std::size_t) { return 4; }, 2, 0},
    {"EmptyInputOneSegmentPlusOneByte", [] { return TBytes(); }, [](std::size_t) { return 7; }, 2,
     1},
    {"OneByteInput", [] { return BytesOf("x"); }, [](std::size_t) { return MiB; }, 1, 9},
    {"OneByteSegments", [] { return BytesOf("x"); }, [](std::size_t) { return 1; }, 9, 0},
    {"ExactlyThreeSegments",
     [] { return RandomWithStreamLength(3000, [](std::size_t L) { return L % 3 == 0; }); },
     [](std::size_t L) { return std::int32_t(L / 3); }, 3, 0},
    {"ThreeSegmentsPlusOneByte",
     [] { return RandomWithStreamLength(3000, [](std::size_t L) { return L % 3 == 1; }); },
     [](std::size_t L) { return std::int32_t(L / 3); }, 4, 1},
    // Segments larger than the processor's 1 MiB working buffers.
    {"SegmentsLargerThanBuffers",
     [] { return RandomWithStreamLength(3 * MiB, [](std::size_t L) { return L % 2 == 0; }); },
     [](std::size_t L) { return std::int32_t(L / 2 - 1); }, 3, 2},
    {"ManySmallSegmentsOfCompressibleData", [] { return CompressibleBytes(4 * MiB); },
     [](std::size_t L) { return std::int32_t(L / 40 + 1); }, 40, -1},
    // Segments too large to decrypt several at once are streamed instead.
    {"SegmentsLargerThanTheParallelLimit", [] { return PseudoRandomBytes(17 * MiB, 5); },
     [](std::size_t) { return 9 * MiB; }, 2, -1},
};

void PrintTo(const TBoundaryCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class SegmentBoundaryTest : public PayloadTest,
                            public ::testing::WithParamInterface<TBoundaryCase> {};

// The stream is rebuilt outside the processor because segment sizes are chosen from its length L,
// and the writer must produce that same stream for the expected counts to hold.
TEST_P(SegmentBoundaryTest, SlicesOneZlibStreamAndRoundTrips) {
    const TBoundaryCase& Case = GetParam();
    TBytes Input = Case.Input();
    TBytes Stream = ParallelStream(Input);
    std::int32_t Size = Case.SegmentSize(Stream.size());
    TSealed Sealed = Encrypt(Input, Size);

    ASSERT_EQ(Sealed.Segments.size(), Case.ExpectedSegments);
    std::size_t PayloadSize = 0;
    for (std::size_t Index = 0; Index < Sealed.Segments.size(); ++Index) {
        const TSegmentInfo& Segment = Sealed.Segments[Index];
        bool Last = Index + 1 == Sealed.Segments.size();
        std::int32_t Expected = Size;
        if (Last && Case.ExpectedLastSize > 0)
            Expected = Case.ExpectedLastSize;
        // Remainder case: with L=100 and a size of 30, the last segment is at index 3 and its
        // expected size is 100 - 3*30 = 10.
        if (Last && Case.ExpectedLastSize < 0)
            Expected = std::int32_t(Stream.size() - Index * std::size_t(Size));
        EXPECT_EQ(Segment.SegmentSize, Expected) << "segment " << Index;
        PayloadSize += std::size_t(Segment.SegmentSize) + TagSize;
        // The tag is in the list twice and right after the segment's ciphertext.
        EXPECT_EQ(Segment.Hash, BytesToBase64(Segment.Tag));
        // A 16-byte tag always takes 24 Base64 characters, padding included.
        EXPECT_EQ(Segment.Hash.size(), 24u);
        EXPECT_TRUE(std::equal(Segment.Tag.begin(), Segment.Tag.end(),
                               Sealed.Payload.begin() + PayloadSize - TagSize));
    }
    EXPECT_EQ(Sealed.Payload.size(), PayloadSize);
    // The payload hash is the Base64 SHA-256 digest of the whole payload file, tags included.
    EXPECT_EQ(Sealed.Hash, BytesToBase64(TPayloadProcessor::CalculateSHA256(
                               Sealed.Payload.data(), std::int64_t(Sealed.Payload.size()))));

    // An independent reader sees the one stream, which plain zlib inflates to the input.
    TBytes Opened = ReferenceOpen(FKeys, Sealed.Payload, Sealed.Segments);
    EXPECT_EQ(Opened, Stream);
    EXPECT_EQ(ZlibUncompress(Opened, Input.size()), Input);

    // Passing the input size as the expected size also exercises the reader's length check on
    // every boundary case.
    ASSERT_TRUE(Decrypt(Sealed.Payload, Sealed.Segments, FKeys, std::int64_t(Input.size())));
    EXPECT_EQ(ReadFileBytes(Output()), Input);
}

INSTANTIATE_TEST_SUITE_P(Payload, SegmentBoundaryTest, ::testing::ValuesIn(BoundaryCases),
                         CaseName);

// ---------------------------------------------------------------------------
// The parallel stream around block boundaries

struct TDeflateCase {
    const char* Name;
    std::size_t Size;
    bool Random;
};

// Block boundaries of the parallel writer; the cases sit just below, on and just above multiples
// of it.
constexpr std::size_t Block = DeflateBlockSize;

const TDeflateCase DeflateCases[] = {
    {"Empty", 0, false},
    {"OneByte", 1, false},
    {"BlockMinusOne", Block - 1, false},
    {"BlockMinusOneRandom", Block - 1, true},
    {"OneBlock", Block, false},
    {"OneBlockRandom", Block, true},
    {"BlockPlusOne", Block + 1, false},
    {"BlockPlusOneRandom", Block + 1, true},
    {"SeveralBlocksAndOddBytes", 5 * Block + 4099, false},
    {"SeveralBlocksAndOddBytesRandom", 5 * Block + 4099, true},
    {"ExactlyFourBlocks", 4 * Block, false},
};

void PrintTo(const TDeflateCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Random cases use seed 9; the others use compressible bytes, so both the matched path and the
// stored path are covered.
class ParallelDeflateTest : public ::testing::TestWithParam<TDeflateCase> {
protected:
    TBytes Input() const {
        const TDeflateCase& Case = GetParam();
        return Case.Random ? PseudoRandomBytes(Case.Size, 9) : CompressibleBytes(Case.Size);
    }
};

TEST_P(ParallelDeflateTest, IsOneZlibStreamThatPlainZlibInflates) {
    const TBytes Plain = Input();
    const TBytes Stream = ParallelStream(Plain);
    // Even an empty input gives a header, an empty final block and a checksum, so at least 8
    // bytes.
    ASSERT_GE(Stream.size(), 8u);
    EXPECT_EQ(Stream[0], 0x78); // Deflate, 32 KiB window, no preset dictionary
    EXPECT_EQ(Stream[1], 0x9C); // default level
    EXPECT_EQ(ZlibUncompress(Stream, Plain.size()), Plain);
    // Up to one block of data that compresses it is zlib's own one-shot
    // stream, byte for byte.
    if (Plain.size() <= Block && !GetParam().Random) {
        // Only compressible input up to one block must match zlib byte for byte; random data takes
        // the writer's stored-block path.
        EXPECT_EQ(Stream, ZlibCompress(Plain));
    }
    // Matches reach back across the cuts: cutting costs next to nothing.
    if (!GetParam().Random) {
        // Allows 1% plus 16 bytes over zlib's own stream: 10,000 bytes from zlib permits up to
        // 10,116.
        EXPECT_LE(Stream.size(), ZlibCompress(Plain).size() * 101 / 100 + 16);
    }
    // Random blocks are stored without searching them, in no more bytes
    // than zlib's own stored blocks take.
    if (GetParam().Random) {
        // Random input compresses no better than stored, so the parallel stream may be no longer
        // than zlib's own.
        EXPECT_LE(Stream.size(), ZlibCompress(Plain).size());
    }
}

// The same bytes whatever the number of threads, so containers are
// reproducible from one machine to the next.
TEST_P(ParallelDeflateTest, DoesNotDependOnTheThreadCount) {
    // One worker is the reference, and every larger count must give identical bytes.
    const TBytes Plain = Input();
    const TBytes OneThread = ParallelStream(Plain, 1);
    for (std::size_t Workers : {2u, 3u, 8u})
        EXPECT_EQ(ParallelStream(Plain, Workers), OneThread) << Workers << " workers";
}

INSTANTIATE_TEST_SUITE_P(Payload, ParallelDeflateTest, ::testing::ValuesIn(DeflateCases), CaseName);

// Feeds 2-worker output to inflate in 7-byte slices, so slice ends fall at arbitrary offsets,
// including the joins between blocks.
TEST(ParallelDeflate, InflatesInSmallStepsAcrossTheBlockJoins) {
    const TBytes Plain = CompressibleBytes(3 * Block + 100);
    const TBytes Stream = ParallelStream(Plain, 2);
    z_stream Inflater{};
    ASSERT_EQ(inflateInit(&Inflater), Z_OK);
    // One spare output byte lets total_out exceed the input if the stream holds extra data, and
    // the final comparison would then catch it.
    TBytes Restored(Plain.size() + 1);
    Inflater.next_out = Restored.data();
    Inflater.avail_out = static_cast<uInt>(Restored.size());
    int Code = Z_OK;
    // Stops as soon as inflate returns anything but Z_OK; only Z_STREAM_END passes the check
    // below.
    for (std::size_t At = 0; At < Stream.size() && Code == Z_OK; At += 7) {
        Inflater.next_in = const_cast<Bytef*>(Stream.data() + At);
        Inflater.avail_in = static_cast<uInt>(std::min<std::size_t>(7, Stream.size() - At));
        Code = inflate(&Inflater, Z_NO_FLUSH);
    }
    EXPECT_EQ(Code, Z_STREAM_END);
    Restored.resize(Inflater.total_out);
    inflateEnd(&Inflater);
    EXPECT_EQ(Restored, Plain);
}

// The fourth read throws after three full buffers have gone to two workers; the error must reach
// the caller of DeflateInParallel.
TEST(ParallelDeflate, SourceFailureIsRaisedOnTheCallingThread) {
    std::size_t Calls = 0;
    TBytes Stream;
    auto Source = [&](std::span<std::uint8_t> ABuffer) -> std::size_t {
        if (++Calls == 4)
            throw EVarnelError("Cannot read \"source\": Input/output error");
        std::fill(ABuffer.begin(), ABuffer.end(), std::uint8_t(Calls));
        return ABuffer.size();
    };
    EXPECT_THAT(
        [&] {
            DeflateInParallel(
                Source, [&](std::span<const std::uint8_t>) {}, 2);
        },
        ThrowsMessage<EVarnelError>("Cannot read \"source\": Input/output error"));
}

// ---------------------------------------------------------------------------
// Progress

struct TProgressCall {
    TProgressPhase Phase;
    std::uint64_t Done;
    std::uint64_t Total;
};

// Records every call and checks the calls of one phase only ever grow.
class TProgressLog {
public:
    // The callback captures this, so the log must outlive every call made through the returned
    // function.
    TProgressFunction Function() {
        return [this](TProgressPhase APhase, std::uint64_t ADone, std::uint64_t ATotal) {
            FCalls.push_back({APhase, ADone, ATotal});
        };
    }

    // Requires at least one call, a single phase, a fixed total, Done never falling and never
    // above the total, and a last call that reaches the total.
    void ExpectCompleteRun(TProgressPhase APhase, std::uint64_t ATotal) const {
        ASSERT_FALSE(FCalls.empty());
        std::uint64_t Previous = 0;
        for (const TProgressCall& Call : FCalls) {
            EXPECT_EQ(Call.Phase, APhase);
            EXPECT_EQ(Call.Total, ATotal);
            EXPECT_GE(Call.Done, Previous);
            EXPECT_LE(Call.Done, ATotal);
            Previous = Call.Done;
        }
        EXPECT_EQ(FCalls.back().Done, ATotal);
    }

    std::size_t Count() const { return FCalls.size(); }

private:
    std::vector<TProgressCall> FCalls;
};

TEST_F(PayloadTest, ReportsProgressOfBothDirections) {
    const TBytes Input = CompressibleBytes(3 * Block + 5);
    WriteFileBytes(FFolder / "plain.bin", Input);
    TSegmentList Segments;
    std::string Hash;
    TProgressLog Encrypting;
    ASSERT_TRUE(TPayloadProcessor::EncryptFile(FFolder / "plain.bin", FFolder / "payload.bin",
                                               FKeys.DEK, FKeys.BaseIV, FKeys.AAD, 1000, Segments,
                                               Hash, Encrypting.Function()));
    Encrypting.ExpectCompleteRun(TProgressPhase::Encrypting, Input.size());
    // 3*Block + 5 bytes span four blocks, the last holding 5 bytes, so four progress calls.
    EXPECT_EQ(Encrypting.Count(), 4u); // once per compressed block

    TProgressLog Decrypting;
    // Decryption progress counts payload bytes, tags included, so its total is the file size and
    // not the input size.
    const std::uint64_t PayloadSize = fs::file_size(FFolder / "payload.bin");
    ASSERT_TRUE(TPayloadProcessor::DecryptFile(FFolder / "payload.bin", Output(), FKeys.DEK,
                                               FKeys.BaseIV, FKeys.AAD, Segments, std::nullopt,
                                               Decrypting.Function()));
    Decrypting.ExpectCompleteRun(TProgressPhase::Decrypting, PayloadSize);
    EXPECT_EQ(Decrypting.Count(), Segments.size()); // once per segment
    EXPECT_EQ(ReadFileBytes(Output()), Input);
}

// A progress function may raise to stop the work: nothing is left behind.
TEST_F(PayloadTest, ProgressFunctionThatRaisesStopsTheWorkCleanly) {
    WriteFileBytes(FFolder / "plain.bin", CompressibleBytes(6 * Block));
    // The counter is captured by reference, so it must be reset before the callback is reused for
    // decryption.
    auto StopAtSecondCall = [](int& ACalls) {
        return [&ACalls](TProgressPhase, std::uint64_t, std::uint64_t) {
            if (++ACalls == 2)
                throw EVarnelError("Stopped by the user.");
        };
    };
    TSegmentList Segments;
    std::string Hash;
    int Calls = 0;
    // The stop comes out of EncryptFile as an exception; the inner EXPECT_FALSE only runs if the
    // call returns.
    EXPECT_THROW(EXPECT_FALSE(TPayloadProcessor::EncryptFile(
                     FFolder / "plain.bin", FFolder / "payload.bin", FKeys.DEK, FKeys.BaseIV,
                     FKeys.AAD, 4096, Segments, Hash, StopAtSecondCall(Calls))),
                 EVarnelError);
    EXPECT_TRUE(Segments.empty());
    // Only plain.bin may remain: neither payload.bin nor a temporary file.
    EXPECT_EQ(FilesIn(FFolder.Path()), 1u);

    ASSERT_TRUE(TPayloadProcessor::EncryptFile(FFolder / "plain.bin", FFolder / "payload.bin",
                                               FKeys.DEK, FKeys.BaseIV, FKeys.AAD, 4096, Segments,
                                               Hash));
    Calls = 0;
    EXPECT_THROW(EXPECT_FALSE(TPayloadProcessor::DecryptFile(
                     FFolder / "payload.bin", Output(), FKeys.DEK, FKeys.BaseIV, FKeys.AAD,
                     Segments, std::nullopt, StopAtSecondCall(Calls))),
                 EVarnelError);
    EXPECT_FALSE(fs::exists(Output()));
    // plain.bin and payload.bin remain; there is neither restored.bin nor a temporary file.
    EXPECT_EQ(FilesIn(FFolder.Path()), 2u);
}

// ---------------------------------------------------------------------------
// Encryption

TEST_F(PayloadTest, EncryptionAppendsToTheCallersList) {
    // Segments is pre-filled with one entry to show that encryption appends to the list rather
    // than clearing it.
    TSegmentList Segments{{"earlier", 1, {}}};
    std::string Hash = "stale";
    WriteFileBytes(FFolder / "plain.bin", CompressibleBytes(5000));
    ASSERT_TRUE(TPayloadProcessor::EncryptFile(FFolder / "plain.bin", FFolder / "payload.bin",
                                               FKeys.DEK, FKeys.BaseIV, FKeys.AAD, 100, Segments,
                                               Hash));
    EXPECT_GT(Segments.size(), 2u);
    EXPECT_EQ(Segments.front().Hash, "earlier");
    // Overwrites the stale hash with the 44-character Base64 of a 32-byte SHA-256 digest.
    EXPECT_EQ(Hash.size(), 44u);
}

TEST_F(PayloadTest, EncryptionReplacesAnExistingPayloadFile) {
    WriteFileText(FFolder / "payload.bin", std::string(100000, 'o'));
    TSealed Sealed = Encrypt(BytesOf("short"), MiB);
    // The short input seals into one segment, so a payload of exactly one segment plus its tag
    // shows the 100,000 old bytes were dropped.
    EXPECT_EQ(Sealed.Payload.size(), std::size_t(Sealed.Segments[0].SegmentSize) + TagSize);
}

struct TEncryptFailure {
    const char* Name;
    std::int32_t SegmentSize;
    bool InputMissing;
    std::string Message; // "{folder}" stands for the test folder
};

void PrintTo(const TEncryptFailure& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class EncryptFailureTest : public PayloadTest,
                           public ::testing::WithParamInterface<TEncryptFailure> {};

TEST_P(EncryptFailureTest, ReportsAndLeavesNoPayloadAndNoSegments) {
    const TEncryptFailure& Case = GetParam();
    if (!Case.InputMissing)
        WriteFileText(FFolder / "plain.bin", "data");
    TSegmentList Segments;
    // Starts as "stale" to show that a failure clears the hash as well as leaving the list empty.
    std::string Hash = "stale";
    std::string Expected = Case.Message;
    // Replaces the 8 characters of "{folder}" with the real folder path, since the message names
    // the full input path.
    if (auto At = Expected.find("{folder}"); At != std::string::npos)
        Expected.replace(At, 8, FFolder.Path().string());
    ASSERT_THAT(
        [&] {
            EXPECT_FALSE(TPayloadProcessor::EncryptFile(
                FFolder / "plain.bin", FFolder / "payload.bin", FKeys.DEK, FKeys.BaseIV, FKeys.AAD,
                Case.SegmentSize, Segments, Hash));
        },
        ThrowsMessage<EVarnelError>(Expected));
    EXPECT_TRUE(Segments.empty());
    EXPECT_TRUE(Hash.empty());
    EXPECT_FALSE(fs::exists(FFolder / "payload.bin"));
    // Only the input file written above may remain; a missing-input case leaves an empty folder.
    EXPECT_EQ(FilesIn(FFolder.Path()), Case.InputMissing ? 0u : 1u);
}

// INT_MAX - 15 plus the 16-byte tag would be INT_MAX + 1, which overflows a signed 32-bit size.
const TEncryptFailure EncryptFailures[] = {
    {"MissingInput", MiB, true, "Cannot open \"{folder}/plain.bin\": No such file or directory"},
    {"ZeroSegmentSize", 0, false, "Invalid segment size."},
    {"NegativeSegmentSize", -1, false, "Invalid segment size."},
    // "encryptedSegmentSize" = size + 16 must still fit a signed 32-bit integer.
    {"SegmentSizeWithoutRoomForTheTag", INT_MAX - 15, false, "Invalid segment size."},
};

INSTANTIATE_TEST_SUITE_P(Payload, EncryptFailureTest, ::testing::ValuesIn(EncryptFailures),
                         CaseName);

TEST_F(PayloadTest, EncryptionRejectsAKeyOfTheWrongLength) {
    // A 16-byte key would suit AES-128, but the format requires a 32-byte key for AES-256.
    FKeys.DEK.resize(16);
    WriteFileText(FFolder / "plain.bin", "data");
    TSegmentList Segments;
    std::string Hash;
    EXPECT_THAT(
        [&] {
            EXPECT_FALSE(TPayloadProcessor::EncryptFile(
                FFolder / "plain.bin", FFolder / "payload.bin", FKeys.DEK, FKeys.BaseIV, FKeys.AAD,
                MiB, Segments, Hash));
        },
        ThrowsMessage<EVarnelError>("Invalid data encryption key length."));
    EXPECT_FALSE(fs::exists(FFolder / "payload.bin"));
}

// ---------------------------------------------------------------------------
// Decryption of altered payloads: each case either succeeds, returns false or
// fails with its exact message; a failure never leaves output behind.

struct TTampered {
    // A copy of a sealed payload together with the list, keys and expected size that a case may
    // alter before decrypting.
    TBytes Payload;
    TSegmentList Segments;
    TKeys Keys;
    std::optional<std::int64_t> ExpectedSize;
};

// Restored: output replaced; ReturnsFalse: DecryptFile returns false; Fails: it throws the exact
// message.
enum class TOutcome { Restored, ReturnsFalse, Fails };

struct TTamperCase {
    const char* Name;
    std::function<void(TTampered&)> Alter;
    TOutcome Outcome;
    std::string Message;
};

// Payload offset of segment AIndex; with 128-byte segments, segment 2 starts at 2*(128+16) = 288.
std::size_t SegmentStart(const TSegmentList& ASegments, std::size_t AIndex) {
    std::size_t At = 0;
    for (std::size_t Index = 0; Index < AIndex; ++Index)
        At += std::size_t(ASegments[Index].SegmentSize) + TagSize;
    return At;
}

// Offset of a segment's tag; for segment 2 of 128-byte segments it is 288 + 128 = 416.
std::size_t TagStart(const TSegmentList& ASegments, std::size_t AIndex) {
    return SegmentStart(ASegments, AIndex) + std::size_t(ASegments[AIndex].SegmentSize);
}

std::string FlipCase(std::string AText) {
    for (char& C : AText)
        C = std::isupper(static_cast<unsigned char>(C)) ? char(std::tolower(C))
                                                        : char(std::toupper(C));
    return AText;
}

// 6000 compressible bytes sealed in 128-byte segments give at least four segments, which the cases
// that reach segment 3 need.
const TBytes TamperInput = CompressibleBytes(6000);
constexpr std::int32_t TamperSegmentSize = 128;

const TTamperCase TamperCases[] = {
    {"Untouched", [](TTampered&) {}, TOutcome::Restored, ""},
    {"ListHashInOtherLetterCase",
     [](TTampered& T) {
         // Restored is expected even though Base64 is case-sensitive: the list hash text must
         // match the payload tag regardless of letter case.
         for (auto& Segment : T.Segments)
             Segment.Hash = FlipCase(Segment.Hash);
     },
     TOutcome::Restored, ""},
    {"ExtraBytesAfterLastSegment",
     [](TTampered& T) {
         // Bytes past the last listed segment are expected to be ignored.
         T.Payload.insert(T.Payload.end(), {1, 2, 3});
     },
     TOutcome::Restored, ""},
    {"PayloadTagOfSegmentTwo", [](TTampered& T) { T.Payload[TagStart(T.Segments, 2) + 5] ^= 1; },
     TOutcome::Fails, "Segment 2 authentication tag validation failed."},
    {"TagOfSegmentTwoInPayloadAndList",
     [](TTampered& T) {
         // The list and the payload tag are kept consistent, so the list check passes and GCM
         // itself must reject the changed tag.
         std::size_t At = TagStart(T.Segments, 2);
         T.Payload[At] ^= 0x80;
         T.Segments[2].Hash =
             BytesToBase64(TBytes(T.Payload.begin() + At, T.Payload.begin() + At + TagSize));
     },
     TOutcome::Fails, IntegrityFailure},
    {"CiphertextOfSegmentZero", [](TTampered& T) { T.Payload[3] ^= 1; }, TOutcome::Fails,
     IntegrityFailure},
    {"CiphertextOfLastSegment",
     [](TTampered& T) { T.Payload[T.Payload.size() - TagSize - 1] ^= 1; }, TOutcome::Fails,
     IntegrityFailure},
    {"AADOfAnotherObjectId", [](TTampered& T) { T.Keys.AAD = BuildSegmentAAD(NewGuidText()); },
     TOutcome::Fails, IntegrityFailure},
    {"NoAAD", [](TTampered& T) { T.Keys.AAD.clear(); }, TOutcome::Fails, IntegrityFailure},
    {"OtherDEK", [](TTampered& T) { T.Keys.DEK[31] ^= 1; }, TOutcome::Fails, IntegrityFailure},
    {"OtherBaseIV", [](TTampered& T) { T.Keys.BaseIV[0] ^= 1; }, TOutcome::Fails, IntegrityFailure},
    {"DEKOfWrongLength", [](TTampered& T) { T.Keys.DEK.push_back(0); }, TOutcome::Fails,
     "Invalid data encryption key length."},
    {"SegmentsSwapped",
     [](TTampered& T) {
         // Segments 0 and 1 are both 128 bytes, so swapping the first segment's range with the
         // equal-length range after it exchanges them whole, tags included.
         auto First = T.Payload.begin() + SegmentStart(T.Segments, 0);
         auto Second = T.Payload.begin() + SegmentStart(T.Segments, 1);
         std::swap_ranges(First, Second, Second);
         std::swap(T.Segments[0], T.Segments[1]);
     },
     TOutcome::Fails, IntegrityFailure},
    {"PayloadOneByteShort", [](TTampered& T) { T.Payload.pop_back(); }, TOutcome::ReturnsFalse, ""},
    {"PayloadEmpty", [](TTampered& T) { T.Payload.clear(); }, TOutcome::ReturnsFalse, ""},
    {"ListedSegmentBeyondPayload",
     [](TTampered& T) {
         // Adds a 1-byte segment past the end of the payload, so the listed sizes ask for more
         // bytes than the payload holds.
         T.Segments.push_back({T.Segments[0].Hash, 1, {}});
     },
     TOutcome::ReturnsFalse, ""},
    {"AbsurdSegmentSize", [](TTampered& T) { T.Segments[1].SegmentSize = INT_MAX; },
     TOutcome::ReturnsFalse, ""},
    {"ManyAbsurdSegments",
     [](TTampered& T) {
         // The sizes summed over 100,000 entries far exceed any payload, yet the expected outcome
         // is still a plain false.
         T.Segments.assign(100000, {"AAAAAAAAAAAAAAAAAAAAAA==", INT_MAX, {}});
     },
     TOutcome::ReturnsFalse, ""},
    {"ZeroSegmentSize", [](TTampered& T) { T.Segments[3].SegmentSize = 0; }, TOutcome::Fails,
     "Invalid encrypted segment size for segment 3."},
    {"NegativeSegmentSize", [](TTampered& T) { T.Segments[1].SegmentSize = -16; }, TOutcome::Fails,
     "Invalid encrypted segment size for segment 1."},
    // Authentic segments that stop early: the stream lacks its end.
    {"LastSegmentDropped",
     [](TTampered& T) {
         // Drops the last segment together with its list entry; every remaining segment still
         // authenticates, but the stream lacks its end.
         T.Payload.resize(SegmentStart(T.Segments, T.Segments.size() - 1));
         T.Segments.pop_back();
     },
     TOutcome::Fails, "Compressed payload stream is incomplete."},
    {"EmptyList", [](TTampered& T) { T.Segments.clear(); }, TOutcome::Fails,
     "Compressed payload stream is incomplete."},
    {"ExpectedSizeMatches", [](TTampered& T) { T.ExpectedSize = TamperInput.size(); },
     TOutcome::Restored, ""},
    {"ExpectedSizeSmaller", [](TTampered& T) { T.ExpectedSize = TamperInput.size() - 1; },
     TOutcome::Fails,
     "Decompressed payload length does not match manifest payload.source.fileSize."},
    {"ExpectedSizeLarger", [](TTampered& T) { T.ExpectedSize = TamperInput.size() + 1; },
     TOutcome::Fails,
     "Decompressed payload length does not match manifest payload.source.fileSize."},
    {"ExpectedSizeNegative", [](TTampered& T) { T.ExpectedSize = -1; }, TOutcome::Fails,
     "Decompressed payload length does not match manifest payload.source.fileSize."},
};

void PrintTo(const TTamperCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class TamperTest : public PayloadTest, public ::testing::WithParamInterface<TTamperCase> {};

TEST_P(TamperTest, ReportsExactlyAndNeverLeavesPartialOutput) {
    const TTamperCase& Case = GetParam();
    TSealed Sealed = Encrypt(TamperInput, TamperSegmentSize);
    ASSERT_GE(Sealed.Segments.size(), 4u);
    // FKeys are copied into the case, so key changes affect only this decryption.
    TTampered Tampered{Sealed.Payload, Sealed.Segments, FKeys, std::nullopt};
    Case.Alter(Tampered);
    // Pre-existing output that a failed or false decryption must leave untouched, and that only a
    // restoring decryption may replace.
    WriteFileText(Output(), "existing content");
    const std::size_t FilesBefore = FilesIn(FFolder.Path());

    // Stays empty when Decrypt throws, which separates a throw from a return of false.
    std::optional<bool> Result;
    const std::string Message = ThrownMessage([&] {
        Result = Decrypt(Tampered.Payload, Tampered.Segments, Tampered.Keys, Tampered.ExpectedSize);
    });

    // The output file already exists, so any extra entry can only be a leftover temporary file.
    EXPECT_EQ(FilesIn(FFolder.Path()), FilesBefore) << "a temporary file was left behind";
    switch (Case.Outcome) {
    case TOutcome::Restored:
        // Returns early, because the restored output is expected to replace the pre-written
        // content.
        ASSERT_EQ(Result, std::optional<bool>(true)) << Message;
        EXPECT_EQ(ReadFileBytes(Output()), TamperInput);
        return;
    case TOutcome::ReturnsFalse:
        EXPECT_EQ(Result, std::optional<bool>(false)) << Message;
        break;
    case TOutcome::Fails:
        EXPECT_FALSE(Result.has_value());
        EXPECT_EQ(Message, Case.Message);
        break;
    }
    EXPECT_EQ(TextOf(ReadFileBytes(Output())), "existing content");
}

INSTANTIATE_TEST_SUITE_P(Payload, TamperTest, ::testing::ValuesIn(TamperCases), CaseName);

// Segments too large to decrypt several at once go another way, with the
// same checks in the same order.
TEST_F(PayloadTest, LargeSegmentsKeepTheChecksAndTheirOrder) {
    // 17 MiB of random data in 9 MiB segments gives two segments, both too large to be decrypted
    // together.
    const TBytes Input = PseudoRandomBytes(17 * MiB, 6);
    TSealed Sealed = Encrypt(Input, 9 * MiB);
    ASSERT_EQ(Sealed.Segments.size(), 2u);
    // In order: a changed tag of segment 1, a changed ciphertext byte of segment 1, and a changed
    // byte 7 in segment 0's ciphertext.
    const std::pair<std::size_t, std::string> Cases[] = {
        {TagStart(Sealed.Segments, 1), "Segment 1 authentication tag validation failed."},
        {SegmentStart(Sealed.Segments, 1) + 5, IntegrityFailure},
        {7, IntegrityFailure},
    };
    for (const auto& [At, Message] : Cases) {
        TBytes Payload = Sealed.Payload;
        Payload[At] ^= 1;
        EXPECT_THAT([&] { Decrypt(Payload, Sealed.Segments, FKeys); },
                    ThrowsMessage<EVarnelError>(Message))
            << At;
        EXPECT_FALSE(fs::exists(Output()));
    }
    // One byte short of the listed sizes: the large-segment path must also return false rather
    // than throw.
    Sealed.Payload.pop_back();
    EXPECT_FALSE(Decrypt(Sealed.Payload, Sealed.Segments, FKeys));
}

TEST_F(PayloadTest, FailedDecryptionCreatesNoOutputFile) {
    TSealed Sealed = Encrypt(TamperInput, TamperSegmentSize);
    Sealed.Payload[0] ^= 1;
    EXPECT_THROW(Decrypt(Sealed.Payload, Sealed.Segments, FKeys), EVarnelError);
    EXPECT_FALSE(fs::exists(Output()));
    // Flipping payload byte 0 breaks segment 0's ciphertext, so nothing may be written.
    EXPECT_EQ(FilesIn(FFolder.Path()), 2u); // plain.bin and payload.bin
}

TEST_F(PayloadTest, MissingPayloadFileReportsTheFileSystemError) {
    EXPECT_THAT(
        [&] {
            EXPECT_FALSE(TPayloadProcessor::DecryptFile(FFolder / "none.bin", Output(), FKeys.DEK,
                                                        FKeys.BaseIV, FKeys.AAD, {{"x", 1, {}}}));
        },
        ThrowsMessage<EVarnelError>("Cannot open \"" + (FFolder / "none.bin").string() +
                                    "\": No such file or directory"));
}

// ---------------------------------------------------------------------------
// Authentic segments around streams the writer would never produce

struct TStreamCase {
    const char* Name;
    std::function<TBytes()> Stream;
    std::size_t SegmentSize;
    std::optional<std::int64_t> ExpectedSize;
    // The expected error text; empty means the stream must inflate to "restored".
    std::string Message; // empty: restores "restored"
};

TBytes WithTail(TBytes AStream, std::initializer_list<std::uint8_t> ATail) {
    AStream.insert(AStream.end(), ATail);
    return AStream;
}

const TStreamCase StreamCases[] = {
    {"NotZlib",
     [] {
         return TBytes{0x00, 0x01, 0x02, 0x03, 0x04};
     },
     64, std::nullopt, "incorrect header check"},
    {"PresetDictionary", [] { return TBytes{0x78, 0xBB, 0x00, 0x00, 0x00, 0x01}; }, 64,
     std::nullopt, "need dictionary"},
    {"BadAdler32",
     [] {
         TBytes Stream = ZlibCompress(BytesOf("restored"));
         Stream.back() ^= 1;
         return Stream;
     },
     64, std::nullopt, "incorrect data check"},
    {"TruncatedStream",
     [] {
         // Half of a 100,000-byte compressed stream authenticates segment by segment but ends
         // mid-stream.
         TBytes Stream = ZlibCompress(CompressibleBytes(100000));
         Stream.resize(Stream.size() / 2);
         return Stream;
     },
     1000, std::nullopt, "Compressed payload stream is incomplete."},
    {"BytesAfterTheStreamAreIgnored",
     [] {
         return WithTail(ZlibCompress(BytesOf("restored")), {9, 9, 9});
     },
     5, std::nullopt, ""},
    // 64 MiB of zeros in 64 KiB: stopped one byte past the expected size.
    {"DecompressionBomb", [] { return ZlibCompress(TBytes(64 * MiB, 0)); }, MiB, std::int64_t(1000),
     "Decompressed payload length does not match manifest payload.source.fileSize."},
};

void PrintTo(const TStreamCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Runs the test with each engine first in turn: ISA-L (leaving what it
// rejects to zlib) and zlib alone must give the same results and reports.
template <typename TCase>
class EngineTest : public PayloadTest,
                   public ::testing::WithParamInterface<std::tuple<TCase, TInflateEngine>> {
protected:
    // Each run chooses which inflate engine is tried first.
    void SetUp() override { SetFirstInflateEngine(std::get<1>(this->GetParam())); }
    // Puts ISA-L back as the first engine, so the choice made in SetUp does not reach later tests.
    void TearDown() override { SetFirstInflateEngine(TInflateEngine::Isal); }
    const TCase& Case() const { return std::get<0>(this->GetParam()); }

    // Decrypts AStream sealed in segments of ASegmentSize: true when it
    // restored APlain, or else the text it failed with.
    ::testing::AssertionResult Restores(const TBytes& AStream, std::size_t ASegmentSize,
                                        std::optional<std::int64_t> AExpectedSize,
                                        const TBytes& APlain, const std::string& AMessage) {
        // Seals the stream as given, so even streams the writer could never produce reach the
        // inflater behind valid tags.
        TSealed Sealed = ReferenceSeal(FKeys, AStream, ASegmentSize);
        try {
            // A false return means the payload was too short, which a correctly sealed stream
            // should never cause.
            if (!Decrypt(Sealed.Payload, Sealed.Segments, FKeys, AExpectedSize))
                return ::testing::AssertionFailure() << "payload too short";
        } catch (const EVarnelError& AError) {
            // A failure must leave no output, and its text must match exactly, so both engines
            // report the same words.
            if (fs::exists(Output()))
                return ::testing::AssertionFailure() << "output left behind";
            if (AError.what() != AMessage)
                return ::testing::AssertionFailure() << "reported " << AError.what();
            return ::testing::AssertionSuccess();
        }
        // A non-empty expected message means a failure was required, so restoring anything is
        // itself a mismatch.
        if (!AMessage.empty())
            return ::testing::AssertionFailure() << "restored instead of " << AMessage;
        if (ReadFileBytes(Output()) != APlain)
            return ::testing::AssertionFailure() << "restored other bytes";
        return ::testing::AssertionSuccess();
    }
};

std::string EngineName(TInflateEngine AEngine) {
    return AEngine == TInflateEngine::Isal ? "Isal" : "Zlib";
}

// Builds names such as "NotZlibIsal" from the case name and the engine.
constexpr auto CaseAndEngineName = [](const auto& AInfo) {
    return std::string(std::get<0>(AInfo.param).Name) + EngineName(std::get<1>(AInfo.param));
};

const auto BothEngines = ::testing::Values(TInflateEngine::Isal, TInflateEngine::Zlib);

using StreamTest = EngineTest<TStreamCase>;

TEST_P(StreamTest, InflatesOrReportsZlibsVerdict) {
    EXPECT_TRUE(Restores(Case().Stream(), Case().SegmentSize, Case().ExpectedSize,
                         BytesOf("restored"), Case().Message));
}

INSTANTIATE_TEST_SUITE_P(Payload, StreamTest,
                         ::testing::Combine(::testing::ValuesIn(StreamCases), BothEngines),
                         CaseAndEngineName);

// Damaged Deflate data in one segment and spread over segments of 2 bytes.
using DamagedPayloadTest = EngineTest<TDamagedStream>;

TEST_P(DamagedPayloadTest, ReportsZlibsTextWithEitherEngine) {
    // Where ISA-L decodes a stream that zlib rejects and ISA-L runs first, a restore is expected
    // instead of zlib's text.
    const bool Inflated = Case().IsalInflatesIt && std::get<1>(GetParam()) == TInflateEngine::Isal;
    // Once as a single segment, and once in 2-byte segments so damaged symbols straddle segment
    // ends.
    for (std::size_t SegmentSize : {Case().Stream.size(), std::size_t(2)})
        EXPECT_TRUE(Restores(Case().Stream, SegmentSize, std::nullopt, Case().Plain,
                             Inflated ? "" : Case().Message))
            << "segments of " << SegmentSize;
}

INSTANTIATE_TEST_SUITE_P(Payload, DamagedPayloadTest,
                         ::testing::Combine(::testing::ValuesIn(DamagedStreams()), BothEngines),
                         CaseAndEngineName);

// Any byte of a real stream changed: both engines agree on the outcome,
// the restored bytes or the text.
TEST_F(PayloadTest, BothEnginesAgreeOnEveryDamage) {
    TBytes Plain = CompressibleBytes(3000);
    const TBytes Random = PseudoRandomBytes(2000, 8);
    Plain.insert(Plain.end(), Random.begin(), Random.end());
    // 3000 compressible bytes followed by 2000 random bytes, so the stream holds both matched and
    // stored data.
    const TBytes Stream = ZlibCompress(Plain);
    std::mt19937 Generator(5);
    for (int Round = 0; Round < 150; ++Round) {
        TBytes Damaged = Stream;
        // XOR with a value from 1 to 255 always changes the chosen byte.
        Damaged[Generator() % Damaged.size()] ^= static_cast<std::uint8_t>(1 + Generator() % 255);
        // The damage is sealed into valid segments of 700 bytes, so every difference between
        // engines comes from inflating.
        const TSealed Sealed = ReferenceSeal(FKeys, Damaged, 700);
        std::string Outcome[2];
        for (TInflateEngine Engine : {TInflateEngine::Isal, TInflateEngine::Zlib}) {
            SetFirstInflateEngine(Engine);
            // Slot 0 holds the ISA-L result and slot 1 the zlib result, indexed through the bool.
            std::string& Result = Outcome[Engine == TInflateEngine::Zlib];
            try {
                // The payload length always fits the list, so a false return would itself be a
                // failure; a restore is recorded by the digest of its bytes.
                EXPECT_TRUE(Decrypt(Sealed.Payload, Sealed.Segments, FKeys));
                const TBytes Restored = ReadFileBytes(Output());
                Result = "restored " + BytesToBase64(TPayloadProcessor::CalculateSHA256(
                                           Restored.data(), std::int64_t(Restored.size())));
            } catch (const EVarnelError& AError) {
                Result = AError.what();
            }
        }
        // Put back after each round, so a failed expectation never leaves zlib as the first
        // engine.
        SetFirstInflateEngine(TInflateEngine::Isal);
        EXPECT_EQ(Outcome[0], Outcome[1]) << "round " << Round;
    }
}

// Every segment is authenticated before the stream's verdict counts.
TEST_F(PayloadTest, AuthenticationFailureOutranksAnEarlierStreamError) {
    // 200 random bytes are not a zlib stream, so segment 0 alone would give a header error;
    // 64-byte slices give three full segments and one of 8 bytes.
    TSealed Sealed = ReferenceSeal(FKeys, PseudoRandomBytes(200, 3), 64);
    ASSERT_EQ(Sealed.Segments.size(), 4u);
    // Changes the last ciphertext byte of segment 3; the integrity failure must win over the
    // header error found earlier in segment 0.
    Sealed.Payload[TagStart(Sealed.Segments, 3) - 1] ^= 1;
    EXPECT_THAT([&] { Decrypt(Sealed.Payload, Sealed.Segments, FKeys); },
                ThrowsMessage<EVarnelError>(IntegrityFailure));
}

// Random payloads and lists: a result or a report, never a crash or a hang.
TEST_F(PayloadTest, GarbageNeverCrashes) {
    std::mt19937 Generator(11);
    for (int Round = 0; Round < 200; ++Round) {
        TBytes Payload = PseudoRandomBytes(Generator() % 2000, Generator());
        TSegmentList Segments(Generator() % 6);
        for (auto& Segment : Segments) {
            // Sizes from -50 to 549, so zero and negative sizes occur alongside sizes that fit or
            // overrun the payload.
            Segment.SegmentSize = static_cast<std::int32_t>(Generator() % 600) - 50;
            Segment.Hash = BytesToBase64(PseudoRandomBytes(Generator() % 20, Generator()));
        }
        // Copies the first segment's real payload tag into its list entry, so the tag comparison
        // passes and GCM decryption is reached.
        if (!Segments.empty() && Payload.size() > 16 && Segments[0].SegmentSize > 0 &&
            std::size_t(Segments[0].SegmentSize) + TagSize <= Payload.size()) {
            // Let the first segment reach the GCM step now and then.
            auto At = Payload.begin() + Segments[0].SegmentSize;
            Segments[0].Hash = BytesToBase64(TBytes(At, At + TagSize));
        }
        try {
            Decrypt(Payload, Segments, FKeys);
        } catch (const EVarnelError&) {
        }
        // payload.bin always exists; only restored.bin may be added to it, and then only by a
        // decryption that finished.
        EXPECT_EQ(FilesIn(FFolder.Path()), fs::exists(Output()) ? 2u : 1u);
    }
}

} // namespace
