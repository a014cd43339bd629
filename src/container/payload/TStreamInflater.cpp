/*
 * Builds the ISA-L or zlib inflater and holds, for the whole process, the engine tried first.
 */
#include "container/payload/TStreamInflater.h"

#include "container/payload/TIsalInflater.h"
#include "container/payload/TZlibInflater.h"

#include <atomic>

namespace {

// Atomic so a read and a write from different threads do not race.
std::atomic<TInflateEngine> FirstEngine{TInflateEngine::Isal};

} // namespace

std::unique_ptr<TStreamInflater> MakeStreamInflater(TInflateEngine AEngine, TByteSink ASink) {
    // Every other engine value gets zlib's inflater.
    if (AEngine == TInflateEngine::Isal)
        return std::make_unique<TIsalInflater>(std::move(ASink));
    return std::make_unique<TZlibInflater>(std::move(ASink));
}

TInflateEngine FirstInflateEngine() {
    return FirstEngine;
}

void SetFirstInflateEngine(TInflateEngine AEngine) {
    FirstEngine = AEngine;
}
