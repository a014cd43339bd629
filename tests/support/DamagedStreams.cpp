/*
 * Builds zlib streams that are each damaged or odd in one way, paired with zlib's expected message
 * or inflated bytes. Hand-made streams go through TBitWriter, which follows deflate's bit order.
 * The others are real zlib output with a changed header byte or a flipped trailer bit. Make builds
 * the list once, and DamagedStreams keeps it in a function-local static, so every caller shares
 * one copy.
 */
#include "support/DamagedStreams.h"

#include <zlib.h>

namespace {

// Deflate's bit order: fields least significant bit first, Huffman codes
// most significant bit first.
class TBitWriter {
public:
    // Field emits the lowest bit first; Code, below, emits the highest bit first, as deflate's
    // Huffman codes require.
    TBitWriter& Field(std::uint32_t AValue, int ABits) {
        for (int Bit = 0; Bit < ABits; ++Bit)
            Put((AValue >> Bit) & 1);
        return *this;
    }
    TBitWriter& Code(std::uint32_t ACode, int ABits) {
        for (int Bit = ABits - 1; Bit >= 0; --Bit)
            Put((ACode >> Bit) & 1);
        return *this;
    }
    // Fixed Huffman code of a literal/length symbol.
    TBitWriter& Fixed(unsigned ASymbol) {
        // These are deflate's fixed literal/length codes. Symbols 0-143 take 8 bits from 0x30,
        // 144-255 take 9 bits from 0x190, 256-279 take 7 bits from 0 and 280-287 take 8 bits from
        // 0xC0; 'a' (97), for example, becomes 0x91 in 8 bits.
        if (ASymbol < 144)
            return Code(0x30 + ASymbol, 8);
        if (ASymbol < 256)
            return Code(0x190 + ASymbol - 144, 9);
        if (ASymbol < 280)
            return Code(ASymbol - 256, 7);
        return Code(0xC0 + ASymbol - 280, 8);
    }
    TBytes Bytes() const { return FBytes; }

private:
    void Put(std::uint32_t ABit) {
        // A new byte starts at every multiple of eight bits, and bits fill each byte from its low
        // end.
        if (FUsed % 8 == 0)
            FBytes.push_back(0);
        FBytes.back() |= static_cast<std::uint8_t>(ABit << (FUsed % 8));
        ++FUsed;
    }

    TBytes FBytes;
    std::size_t FUsed = 0;
};

// A two-byte header with ACmf, a valid check and no dictionary.
TBytes Header(std::uint8_t ACmf) {
    // Takes the smallest FLG that makes CMF*256+FLG divisible by 31. For 0x78, 0x7800 is 30720,
    // which leaves 30 modulo 31, so FLG is 1. FLG stays below 31, so the dictionary bit (32) is
    // never set.
    std::uint8_t Flags = 0;
    while ((ACmf * 256u + Flags) % 31 != 0)
        ++Flags;
    return {ACmf, Flags};
}

TBytes Join(TBytes AFirst, const TBytes& ASecond) {
    AFirst.insert(AFirst.end(), ASecond.begin(), ASecond.end());
    return AFirst;
}

TBytes WithAdler(TBytes AStream, const TBytes& APlain) {
    // Adler-32 starts at 1 and is appended most significant byte first, as zlib's trailer is.
    const auto Adler = static_cast<std::uint32_t>(adler32_z(1, APlain.data(), APlain.size()));
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        AStream.push_back(static_cast<std::uint8_t>(Adler >> Shift));
    return AStream;
}

// A final block with fixed codes: one literal, then whatever AThen writes.
template <typename TThen> TBytes FixedBlock(TThen AThen) {
    TBitWriter Writer;
    // The block header is BFINAL 1 and BTYPE 1 (fixed codes). No trailer follows, because every
    // caller's stream fails before it.
    Writer.Field(1, 1).Field(1, 2).Fixed('a');
    AThen(Writer);
    return Join(Header(0x78), Writer.Bytes());
}

TBytes Compressed(const TBytes& APlain, int AWindowBits) {
    z_stream Stream{};
    // Window bits of 15 give a zlib header and trailer and a 32 KiB window, at level 6.
    deflateInit2(&Stream, 6, Z_DEFLATED, AWindowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound leaves enough room for a single Z_FINISH call to complete the stream.
    TBytes Out(deflateBound(&Stream, APlain.size()));
    Stream.next_in = const_cast<Bytef*>(APlain.data());
    Stream.avail_in = static_cast<uInt>(APlain.size());
    Stream.next_out = Out.data();
    Stream.avail_out = static_cast<uInt>(Out.size());
    deflate(&Stream, Z_FINISH);
    Out.resize(Stream.total_out);
    deflateEnd(&Stream);
    return Out;
}

// Text that repeats at distances of 2 KiB and more only.
TBytes FarRepeats() {
    TBytes Plain;
    // 7919 is odd, so (Index*7919)>>3 as a byte repeats every 2048 indices, and each round repeats
    // the previous one 3000 bytes back.
    for (int Round = 0; Round < 4; ++Round)
        for (unsigned Index = 0; Index < 3000; ++Index)
            Plain.push_back(static_cast<std::uint8_t>((Index * 7919u) >> 3));
    return Plain;
}

// A dynamic block whose literal/length code is incomplete: 'a' and the end
// of block have two-bit codes, half the code space is unused.
TBytes IncompleteLiteralCode() {
    TBitWriter Writer;
    // BFINAL 1, BTYPE 2: a final block with dynamic codes.
    Writer.Field(1, 1).Field(2, 2);
    Writer.Field(0, 5).Field(0, 5).Field(12, 4); // 257 and 1 lengths; 16 code length codes
    // Code length code: 18 gets 1 bit, 0 and 2 get 2; in the transmitted
    // order 16 17 18 0 8 7 9 6 10 5 11 4 12 3 13 2.
    const int Lengths[16] = {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int Length : Lengths)
        Writer.Field(static_cast<std::uint32_t>(Length), 3);
    // Canonical codes: 18 -> 0, 0 -> 10, 2 -> 11.
    auto Zeros = [&](unsigned ACount) { Writer.Code(0, 1).Field(ACount - 11, 7); };
    Zeros(97);                    // symbols 0..96
    Writer.Code(3, 2);            // 'a': 2 bits
    Zeros(138);                   // 98..235
    Zeros(20);                    // 236..255
    Writer.Code(3, 2);            // 256: 2 bits
    // Code 10 is code length symbol 0, so the only distance code has length zero.
    Writer.Code(2, 2);            // the one distance code: unused
    Writer.Code(0, 2).Code(1, 2); // 'a', end of block
    // The trailer is the Adler-32 of "a", so the check value matches what the block decodes to.
    return WithAdler(Join(Header(0x78), Writer.Bytes()), {'a'});
}

std::vector<TDamagedStream> Make() {
    const TBytes Far = FarRepeats();
    // Window bits 15 write a header claiming a 32 KiB window, whose repeats at 2048 and 3000 back
    // this case then declares too large.
    TBytes SmallWindow = Compressed(Far, 15);
    // CMF 0x28 is method 8 with CINFO 2, a 1 KiB window. The check byte is recomputed so only the
    // window claim changes, and the stream is still expected to inflate to Far.
    SmallWindow[0] = 0x28; // says 1 KiB
    SmallWindow[1] = Header(0x28)[1];
    TBytes BadTrailer = Compressed(Far, 15);
    // The trailer's last four bytes are the Adler-32, so this flips one bit in its second byte.
    BadTrailer[BadTrailer.size() - 3] ^= 0x40;

    // Several cases reduce to a single field. 0x07 is BFINAL 1 with the reserved BTYPE 3. The
    // stored block's LEN 5 does not match NLEN 0. Distance code 1 means distance 2, but only one
    // byte exists. Distance code 30 and literal/length symbol 286 do not exist. HLIT 30 asks for
    // 287 lengths. Four 1-bit code length codes oversubscribe the code. CMF 0x79 is method 9, and
    // 0x88 has CINFO 8. The bytes 0x03 0x00 form an empty fixed final block.
    return {
        {"InvalidBlockType", Join(Header(0x78), {0x07}), "invalid block type", {}},
        {"InvalidStoredLengths",
         Join(Header(0x78), {0x01, 0x05, 0x00, 0x00, 0x00}),
         "invalid stored block lengths",
         {}},
        {"DistanceTooFarBack",
         FixedBlock([](TBitWriter& AWriter) { AWriter.Fixed(257).Code(1, 5); }),
         "invalid distance too far back",
         {}},
        {"InvalidDistanceCode",
         FixedBlock([](TBitWriter& AWriter) { AWriter.Fixed(257).Code(30, 5); }),
         "invalid distance code",
         {}},
        {"InvalidLiteralLengthCode",
         FixedBlock([](TBitWriter& AWriter) { AWriter.Fixed(286); }),
         "invalid literal/length code",
         {}},
        {"TooManyLengthSymbols",
         Join(Header(0x78), TBitWriter().Field(1, 1).Field(2, 2).Field(30, 5).Field(0, 9).Bytes()),
         "too many length or distance symbols",
         {}},
        {"OversubscribedCodeLengths",
         Join(Header(0x78), TBitWriter()
                                .Field(1, 1)
                                .Field(2, 2)
                                .Field(0, 14)
                                .Field(1, 3)
                                .Field(1, 3)
                                .Field(1, 3)
                                .Field(1, 3)
                                .Bytes()),
         "invalid code lengths set",
         {}},
        {"IncompleteLiteralCode",
         IncompleteLiteralCode(),
         "invalid literal/lengths set",
         {'a'},
         true},
        {"UnknownMethod", Join(Header(0x79), {0x03, 0x00}), "unknown compression method", {}},
        {"InvalidWindowSize", Join(Header(0x88), {0x03, 0x00}), "invalid window size", {}},
        {"BadTrailerAfterManyBlocks", BadTrailer, "incorrect data check", {}},
        {"SmallWindowInHeaderStillInflates", SmallWindow, "", Far},
    };
}

} // namespace

const std::vector<TDamagedStream>& DamagedStreams() {
    // Built on first use, then shared by every caller; since C++11 the initialisation of a
    // function-local static is thread-safe.
    static const std::vector<TDamagedStream> Streams = Make();
    return Streams;
}
