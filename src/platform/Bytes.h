#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The system's counted byte sequence: keys, IVs, tags, digests, file contents.
using TBytes = std::vector<std::uint8_t>;

inline TBytes BytesOf(std::string_view AText) {
    return TBytes(AText.begin(), AText.end());
}

inline std::string TextOf(const TBytes& ABytes) {
    return std::string(ABytes.begin(), ABytes.end());
}

// Overwrites key material before its memory is released. A text is wiped
// over its whole capacity, so bytes cut off its end (a line end) go too.
void SecureWipe(TBytes& ABytes);
void SecureWipe(std::string& AText);

// Wipes a text held elsewhere (a password) when the scope using it ends, on
// every path out of it.
class TWipeOnExit {
public:
    explicit TWipeOnExit(std::string& AText) : FText(AText) {}
    ~TWipeOnExit() { SecureWipe(FText); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::string& FText;
};

// A byte array that wipes itself when it goes out of scope (DEK, KEK, passwords).
class TSecretBytes {
public:
    TSecretBytes() = default;
    explicit TSecretBytes(TBytes ABytes) : FBytes(std::move(ABytes)) {}
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    TSecretBytes(TSecretBytes&& AOther) noexcept : FBytes(std::move(AOther.FBytes)) {
        AOther.FBytes.clear();
    }
    ~TSecretBytes() { SecureWipe(FBytes); }
    TBytes& get() { return FBytes; }
    const TBytes& get() const { return FBytes; }

private:
    TBytes FBytes;
};
