// Runs files through a fuzz target without libFuzzer, so the committed corpora
// can be replayed with any compiler. Arguments are files or folders (every
// regular file inside, in name order). A crash or an escaped exception ends
// the program abnormally; a clean run prints how many inputs were replayed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> InputFilesOf(const fs::path& AArgument) {
    if (!fs::is_directory(AArgument))
        return {AArgument};
    std::vector<fs::path> Files;
    for (const fs::directory_entry& Entry : fs::directory_iterator(AArgument))
        if (Entry.is_regular_file())
            Files.push_back(Entry.path());
    std::sort(Files.begin(), Files.end());
    return Files;
}

bool ReplayFile(const fs::path& AFile) {
    std::ifstream In(AFile, std::ios::binary);
    if (!In) {
        std::fprintf(stderr, "Cannot read %s\n", AFile.c_str());
        return false;
    }
    std::vector<std::uint8_t> Data((std::istreambuf_iterator<char>(In)),
                                   std::istreambuf_iterator<char>());
    // An empty vector's data() may be null; libFuzzer never passes null.
    static const std::uint8_t Empty = 0;
    LLVMFuzzerTestOneInput(Data.empty() ? &Empty : Data.data(), Data.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Usage: %s FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t Count = 0;
    for (int Index = 1; Index < argc; ++Index) {
        if (!fs::exists(argv[Index])) {
            std::fprintf(stderr, "No such file or folder: %s\n", argv[Index]);
            return 2;
        }
        for (const fs::path& File : InputFilesOf(argv[Index])) {
            if (!ReplayFile(File))
                return 1;
            ++Count;
        }
    }
    std::printf("%s: replayed %zu inputs\n", fs::path(argv[0]).filename().c_str(), Count);
    return 0;
}
