/*
 * Converts between bytes and standard Base64 text. The encoder maps each 3-byte group to four
 * alphabet characters and pads the last one or two bytes. The decoder collects 6 bits per alphabet
 * character and emits a byte whenever 8 bits are available.
 */
#include "crypto/Base64.h"

#include <array>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet keep the entry -1, which makes the decoder skip them.
constexpr std::array<int, 256> MakeDecodeTable() {
    std::array<int, 256> Table{};
    for (int& V : Table)
        V = -1;
    for (int I = 0; I < 64; ++I)
        Table[static_cast<unsigned char>(Alphabet[I])] = I;
    return Table;
}

constexpr auto DecodeTable = MakeDecodeTable();

} // namespace

std::string BytesToBase64(const TBytes& AData) {
    std::string Out;
    Out.reserve((AData.size() + 2) / 3 * 4);
    std::size_t I = 0;
    for (; I + 3 <= AData.size(); I += 3) {
        std::uint32_t N = (AData[I] << 16) | (AData[I + 1] << 8) | AData[I + 2];
        Out += Alphabet[(N >> 18) & 63];
        Out += Alphabet[(N >> 12) & 63];
        Out += Alphabet[(N >> 6) & 63];
        Out += Alphabet[N & 63];
    }
    std::size_t Rest = AData.size() - I;
    // One leftover byte gives two characters and "==", two leftover bytes give three characters
    // and "=".
    if (Rest > 0) {
        std::uint32_t N = AData[I] << 16;
        if (Rest == 2)
            N |= AData[I + 1] << 8;
        Out += Alphabet[(N >> 18) & 63];
        Out += Alphabet[(N >> 12) & 63];
        Out += Rest == 2 ? Alphabet[(N >> 6) & 63] : '=';
        Out += '=';
    }
    return Out;
}

TBytes Base64ToBytes(std::string_view AText) {
    TBytes Out;
    Out.reserve(AText.size() / 4 * 3);
    std::uint32_t Acc = 0;
    int Bits = 0;
    for (char C : AText) {
        if (C == '=')
            break;
        int V = DecodeTable[static_cast<unsigned char>(C)];
        if (V < 0)
            continue;
        Acc = (Acc << 6) | static_cast<std::uint32_t>(V);
        Bits += 6;
        // Fewer than 8 leftover bits at the end are dropped; example: three characters give 18
        // bits, which is 2 bytes.
        if (Bits >= 8) {
            Bits -= 8;
            Out.push_back(static_cast<std::uint8_t>((Acc >> Bits) & 0xFF));
        }
    }
    return Out;
}
