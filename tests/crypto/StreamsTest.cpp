#include "crypto/Hex.h"
#include "crypto/Pbkdf2.h"
#include "crypto/Symmetric.h"
#include "crypto/TAesGcmStream.h"
#include "crypto/TSha256Stream.h"
#include "crypto/TTDFCryptoEngine.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <algorithm>
#include <functional>

namespace {

TBytes PatternBytes(std::size_t ACount, std::uint8_t ASeed) {
    TBytes Result(ACount);
    for (std::size_t I = 0; I < ACount; ++I)
        Result[I] = static_cast<std::uint8_t>(I * 31 + ASeed);
    return Result;
}

const TBytes Key = PatternBytes(32, 1);
const TBytes IV = PatternBytes(12, 2);
const TBytes AAD = PatternBytes(40, 3);

// Runs AIn through AStream in pieces of APiece bytes (0: in one call).
TBytes InPieces(TAesGcmStream& AStream, const TBytes& AIn, std::size_t APiece) {
    TBytes Out(AIn.size());
    const std::size_t Step = APiece == 0 ? std::max<std::size_t>(AIn.size(), 1) : APiece;
    for (std::size_t Done = 0; Done < AIn.size(); Done += Step) {
        const std::size_t Size = std::min(Step, AIn.size() - Done);
        AStream.Update({AIn.data() + Done, Size}, Out.data() + Done);
    }
    return Out;
}

struct TPieceCase {
    const char* Label;
    std::size_t Size;
    std::size_t Piece;
};

void PrintTo(const TPieceCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Label;
}

class GcmStreamPieces : public ::testing::TestWithParam<TPieceCase> {};

} // namespace

// Fed in any pieces, the stream gives the bytes and tag of the whole-message
// cipher, and decrypting them in pieces authenticates and restores the text.
TEST_P(GcmStreamPieces, MatchTheWholeMessageCipherBothWays) {
    const TPieceCase& C = GetParam();
    const TBytes Plain = PatternBytes(C.Size, 4);
    TBytes ExpectedCipher, ExpectedTag;
    ASSERT_TRUE(AES256GCMEncrypt(Plain, Key, IV, AAD, ExpectedCipher, ExpectedTag));

    TAesGcmStream Encryptor = TAesGcmStream::Encrypting(Key, IV, AAD, "Test");
    EXPECT_EQ(InPieces(Encryptor, Plain, C.Piece), ExpectedCipher);
    EXPECT_EQ(Encryptor.FinishEncryption(), ExpectedTag);

    TAesGcmStream Decryptor = TAesGcmStream::Decrypting(Key, IV, AAD, ExpectedTag, "Test");
    EXPECT_EQ(InPieces(Decryptor, ExpectedCipher, C.Piece), Plain);
    EXPECT_TRUE(Decryptor.FinishDecryption());
}

INSTANTIATE_TEST_SUITE_P(Streams, GcmStreamPieces,
                         ::testing::Values(TPieceCase{"Empty", 0, 0}, TPieceCase{"Whole", 1000, 0},
                                           TPieceCase{"ByteByByte", 37, 1},
                                           TPieceCase{"UnevenPieces", 1000, 17}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Label); });

// A rejected tag is an answer: false, and nothing left in the error queue.
TEST(GcmStream, RejectsAnAlteredTagOrTextWithoutQueuedErrors) {
    const TBytes Plain = PatternBytes(100, 5);
    TAesGcmStream Encryptor = TAesGcmStream::Encrypting(Key, IV, AAD, "Test");
    const TBytes Cipher = InPieces(Encryptor, Plain, 0);
    const TBytes Tag = Encryptor.FinishEncryption();
    for (int Altered = 0; Altered < 2; ++Altered) {
        SCOPED_TRACE(Altered == 0 ? "tag" : "text");
        TBytes BadTag = Tag, BadCipher = Cipher;
        (Altered == 0 ? BadTag : BadCipher)[7] ^= 0x20;
        ERR_clear_error();
        TAesGcmStream Decryptor = TAesGcmStream::Decrypting(Key, IV, AAD, BadTag, "Test");
        InPieces(Decryptor, BadCipher, 0);
        EXPECT_FALSE(Decryptor.FinishDecryption());
        EXPECT_EQ(ERR_peek_error(), 0u);
    }
}

TEST(GcmStream, RefusesWrongLengthsBeforeAnyCipherWork) {
    const TBytes Tag(16, 0);
    EXPECT_EQ(ThrownMessage([&] { TAesGcmStream::Encrypting(TBytes(16, 0), IV, AAD, "Test"); }),
              "Invalid data encryption key length.");
    EXPECT_EQ(
        ThrownMessage([&] { TAesGcmStream::Decrypting(Key, TBytes(16, 0), AAD, Tag, "Test"); }),
        "Invalid AES-GCM IV length.");
    const std::string ShortTag =
        ThrownMessage([&] { TAesGcmStream::Decrypting(Key, IV, AAD, TBytes(15, 0), "Segment"); });
    EXPECT_EQ(ShortTag.rfind("Segment Set Tag. ", 0), 0u) << ShortTag;
}

TEST(Sha256Stream, GivesTheDigestOfTheConcatenatedPieces) {
    const TBytes Data = PatternBytes(5000, 6);
    TSha256Stream Hash;
    Hash.Update(Data.data(), 1);
    Hash.Update(Data.data() + 1, 0);
    Hash.Update(Data.data() + 1, Data.size() - 1);
    EXPECT_EQ(Hash.Final(), SHA256Digest(Data));
}

// RFC 8018 PBKDF2 with HMAC-SHA256, the published vectors for "password"/"salt".
TEST(Pbkdf2, DerivesThePublishedVectors) {
    const TBytes Salt = BytesOf("salt");
    EXPECT_EQ(BytesToHex(Pbkdf2HmacSha256("password", Salt, 1, 32).get()),
              "120FB6CFFCF8B32C43E7225256C4F837A86548C92CCC35480805987CB70BE17B");
    EXPECT_EQ(BytesToHex(Pbkdf2HmacSha256("password", Salt, 4096, 32).get()),
              "C5E478D59288C841AA530DB6845C4C8D962893A001CE4E11A4963873AA98134A");
}
