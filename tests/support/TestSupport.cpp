/*
 * Makes reproducible input bytes for tests, gives the fixture folder path, and sets the three
 * round-trip file paths inside the fixture's private folder.
 */
#include "support/TestSupport.h"

#include <random>

TBytes CountingBytes(std::size_t ASize) {
    TBytes Bytes(ASize);
    for (std::size_t I = 0; I < ASize; ++I)
        Bytes[I] = static_cast<std::uint8_t>(I);
    return Bytes;
}

TBytes PseudoRandomBytes(std::size_t ASize, unsigned ASeed) {
    std::mt19937 Generator(ASeed);
    TBytes Bytes(ASize);
    for (auto& Byte : Bytes)
        Byte = static_cast<std::uint8_t>(Generator());
    return Bytes;
}

TBytes CompressibleBytes(std::size_t ASize) {
    // The fixed seed gives the same word sequence every run, so a shorter result is a prefix of a
    // longer one.
    std::mt19937 Generator(7);
    const char* Words[] = {"segment ", "payload ", "varnel ", "cipher ", "label\n", "manifest "};
    std::string Text;
    while (Text.size() < ASize)
        Text += Words[Generator() % 6];
    // The last word is cut so the result has exactly ASize bytes.
    Text.resize(ASize);
    return BytesOf(Text);
}

std::filesystem::path TestFixtureFolder() {
    return VARNEL_TEST_FIXTURE_FOLDER;
}

// Folder is declared before the paths, so it is constructed first and can be used in these
// initializers.
TContainerFilesTest::TContainerFilesTest(const std::string& AInputName)
    : Input(Folder / AInputName), Container(Folder / (AInputName + ".tdf")),
      Output(Folder / ("restored-" + AInputName)) {}
