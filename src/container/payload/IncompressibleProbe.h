#pragma once

#include <cstdint>
#include <span>

// Whether Deflate could not shrink ABlock by more than a few tenths of a per
// cent, judged from a sample of it: the byte frequencies of slices spread
// over the block, whose entropy bounds what Huffman coding can gain. Random,
// encrypted and already compressed data (photos, video, archives) say yes;
// text, code and binaries say no. It answers no whenever unsure (small
// blocks included): a wrong no costs time, a wrong yes only size, since the
// block is then stored instead of compressed.
bool LooksIncompressible(std::span<const std::uint8_t> ABlock);
