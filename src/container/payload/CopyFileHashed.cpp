/*
 * Streams a source file into an already open target in 1 MiB pieces, hashing each piece as it is
 * written, so the digest covers exactly the bytes copied.
 */
#include "container/payload/CopyFileHashed.h"

#include "crypto/TSha256Stream.h"
#include "platform/TFile.h"

#include <vector>

namespace {

constexpr std::size_t CopyPieceSize = 1u << 20;
constexpr TFileWording SourceWording{"Cannot read", "Cannot read", "Cannot write"};

} // namespace

std::string CopyFileHashed(const std::filesystem::path& ASource, TFile& ATarget) {
    TFile Source = TFile::OpenToRead(ASource, SourceWording);
    TSha256Stream Hash;
    std::vector<std::uint8_t> Piece(CopyPieceSize);
    for (;;) {
        const std::size_t Got = Source.Read(Piece);
        Hash.Update(Piece.data(), Got);
        ATarget.Write(std::span(Piece).first(Got));
        // Only a short piece ends the loop. A source whose size is a multiple of the piece size
        // therefore ends with one empty read.
        if (Got < Piece.size())
            break;
    }
    return Hash.FinalBase64();
}
