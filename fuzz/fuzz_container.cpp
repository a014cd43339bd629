// Whole decryption of an untrusted container file with a fixed password: any
// input is restored or refused with EVarnelError, never anything worse.

#include "FuzzPassword.h"
#include "FuzzSupport.h"

#include "container/TTDFManager.h"
#include "platform/Error.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::filesystem::path Input = WriteScratchFile("input.tdf", AData, ASize);
    const std::filesystem::path Output = FuzzScratchFolder() / "restored";
    try {
        TTDFManager::DecryptFile(Input, Output, nullptr, FuzzContainerPassword);
    } catch (const EVarnelError&) {
        if (std::filesystem::exists(Output))
            FuzzFailure("a refused container left its output file");
    }
    std::filesystem::remove(Output);
    return 0;
}
