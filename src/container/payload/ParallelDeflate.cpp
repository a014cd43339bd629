#include "container/payload/ParallelDeflate.h"

#include "container/payload/TOrderedWork.h"
#include "container/payload/TRawBlockDeflater.h"
#include "container/zip/Checksums.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Blocks in flight per worker: enough that no worker waits while the
// calling thread handles a result, few enough to keep memory small.
constexpr std::size_t BlocksPerWorker = 3;
constexpr std::size_t MaxBlocksInFlight = 64;

// One block of input, preceded by the input just before it.
struct TInputBlock {
    TBytes Data;
    std::size_t DictionarySize = 0;
    bool Last = false;

    std::span<const std::uint8_t> Dictionary() const {
        return std::span(Data).first(DictionarySize);
    }
    std::span<const std::uint8_t> Own() const { return std::span(Data).subspan(DictionarySize); }
};

struct TDeflatedBlock {
    TBytes Deflate;
    uLong Adler = 1;
    std::size_t InputSize = 0;
};

// Cuts the source into blocks. It reads one block ahead, since only the
// next read tells whether a full block is the last.
class TBlockReader {
public:
    explicit TBlockReader(const TByteSource& ASource) : FSource(ASource) { FAhead = Read({}); }

    TInputBlock Next() {
        TInputBlock Block = std::move(FAhead);
        Block.Last = Block.Own().size() < DeflateBlockSize;
        if (!Block.Last) {
            FAhead = Read(WindowBefore(Block));
            Block.Last = FAhead.Own().empty();
        }
        return Block;
    }

private:
    static std::span<const std::uint8_t> WindowBefore(const TInputBlock& ABlock) {
        return std::span(ABlock.Data).last(std::min(ABlock.Data.size(), DeflateWindowSize));
    }

    TInputBlock Read(std::span<const std::uint8_t> ADictionary) {
        TInputBlock Block;
        Block.DictionarySize = ADictionary.size();
        Block.Data.resize(ADictionary.size() + DeflateBlockSize);
        std::copy(ADictionary.begin(), ADictionary.end(), Block.Data.begin());
        std::size_t Count = FSource(std::span(Block.Data).subspan(ADictionary.size()));
        Block.Data.resize(ADictionary.size() + Count);
        return Block;
    }

    const TByteSource& FSource;
    TInputBlock FAhead;
};

TDeflatedBlock DeflateBlock(TRawBlockDeflater& ADeflater, const TInputBlock& ABlock) {
    TDeflatedBlock Result;
    Result.Deflate = ADeflater.Deflate(ABlock.Dictionary(), ABlock.Own(), ABlock.Last);
    Result.InputSize = ABlock.Own().size();
    Result.Adler = UpdateAdler32(1, ABlock.Own());
    return Result;
}

// Joins the raw blocks into one zlib stream.
class TStreamJoiner {
public:
    explicit TStreamJoiner(const TByteSink& ASink) : FSink(ASink) { FSink(ZlibHeader); }

    void Add(const TDeflatedBlock& ABlock) {
        FSink(ABlock.Deflate);
        FAdler = adler32_combine(FAdler, ABlock.Adler, static_cast<z_off_t>(ABlock.InputSize));
        FInputDone += ABlock.InputSize;
    }

    std::uint64_t InputDone() const { return FInputDone; }

    // The Adler-32 of all input, most significant byte first.
    void Finish() {
        std::uint8_t Trailer[4];
        for (int Index = 0; Index < 4; ++Index)
            Trailer[Index] = static_cast<std::uint8_t>(FAdler >> (24 - 8 * Index));
        FSink(Trailer);
    }

private:
    const TByteSink& FSink;
    uLong FAdler = 1; // Adler-32 of no bytes
    std::uint64_t FInputDone = 0;
};

} // namespace

void DeflateInParallel(const TByteSource& ASource, const TByteSink& ASink, std::size_t AWorkers,
                       const TInputDoneFunction& AInputDone) {
    const std::size_t Workers =
        std::min(AWorkers > 0 ? AWorkers : DefaultWorkerCount(), MaxBlocksInFlight);
    const std::size_t InFlight = std::min(Workers * BlocksPerWorker, MaxBlocksInFlight);
    std::vector<TRawBlockDeflater> Deflaters(Workers);
    TOrderedWork<TDeflatedBlock> Work(Workers);
    TBlockReader Reader(ASource);
    TStreamJoiner Joiner(ASink);

    bool Reading = true;
    while (Reading || Work.Pending() > 0) {
        while (Reading && Work.Pending() < InFlight) {
            TInputBlock Block = Reader.Next();
            Reading = !Block.Last;
            Work.Submit([&Deflaters, Block = std::move(Block)](std::size_t AWorker) {
                return DeflateBlock(Deflaters[AWorker], Block);
            });
        }
        Joiner.Add(Work.TakeNext());
        if (AInputDone)
            AInputDone(Joiner.InputDone());
    }
    Joiner.Finish();
}
