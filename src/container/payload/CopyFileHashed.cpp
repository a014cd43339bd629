#include "container/payload/CopyFileHashed.h"

#include "crypto/TSha256Stream.h"
#include "platform/PayloadFiles.h"

#include <fstream>
#include <vector>

namespace fs = std::filesystem;

std::string CopyFileHashed(const fs::path& ASource, const fs::path& ATarget) {
    std::ifstream In(ASource, std::ios::binary);
    if (!In)
        RaiseFileError("Cannot read", ASource);
    std::ofstream Out(ATarget, std::ios::binary | std::ios::trunc);
    if (!Out)
        RaiseFileError("Cannot write", ATarget);
    TSha256Stream Hash;
    std::vector<std::uint8_t> Buffer(1 << 20);
    while (In) {
        In.read(reinterpret_cast<char*>(Buffer.data()),
                static_cast<std::streamsize>(Buffer.size()));
        auto Got = static_cast<std::size_t>(In.gcount());
        Hash.Update(Buffer.data(), Got);
        Out.write(reinterpret_cast<const char*>(Buffer.data()), static_cast<std::streamsize>(Got));
        if (!Out)
            RaiseFileError("Cannot write", ATarget);
    }
    if (In.bad())
        RaiseFileError("Cannot read", ASource);
    if (!Out.flush())
        RaiseFileError("Cannot write", ATarget);
    return Hash.FinalBase64();
}
