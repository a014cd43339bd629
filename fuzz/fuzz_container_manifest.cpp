// Decryption driven by an untrusted manifest. Mutated archive bytes rarely get
// past the ZIP CRC checks, so this target takes the manifest text as input and
// packs it with the payload (and metadata, when the manifest names one) of a
// real container made with the fuzz password. The input then reaches the
// manifest checks, key access selection, password key derivation and the root
// integrity check; the unchanged manifest restores the file.

#include "FuzzPassword.h"
#include "FuzzSupport.h"

#include "container/TTDFManager.h"
#include "container/zip/TVarnelContainer.h"
#include "container/zip/TZipReader.h"
#include "platform/Error.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

struct TBaseEntries {
    fs::path Payload;
    fs::path Metadata;
};

const TBaseEntries& BaseEntries() {
    static const TBaseEntries Entries = [] {
        TBaseEntries Result{FuzzScratchFolder() / "base.payload",
                            FuzzScratchFolder() / "base.metadata"};
        TZipReader Base(fs::path(VARNEL_FUZZ_DATA_DIR) / "base.tdf");
        Base.ExtractEntryToFile(PayloadEntryName, Result.Payload);
        Base.ExtractEntryToFile(MetadataEntryName, Result.Metadata);
        return Result;
    }();
    return Entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const TBaseEntries& Base = BaseEntries();
    const std::string Manifest = InputText(AData, ASize);
    const fs::path Container = FuzzScratchFolder() / "manifest-input.tdf";
    const fs::path Output = FuzzScratchFolder() / "manifest-restored";
    const bool WithMetadata = Manifest.find("\"metadata\"") != std::string::npos;
    TVarnelContainer::CreatePackage(Base.Payload, Manifest, Container,
                                    WithMetadata ? Base.Metadata : fs::path());
    try {
        TTDFManager::DecryptFile(Container, Output, nullptr, FuzzContainerPassword);
    } catch (const EVarnelError&) {
        if (fs::exists(Output))
            FuzzFailure("a refused container left its output file");
    }
    fs::remove(Output);
    return 0;
}
