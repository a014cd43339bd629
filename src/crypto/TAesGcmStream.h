#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// AES-256-GCM over a message that arrives piece by piece: one object per
// message, one key and IV, the additional authenticated data given at the
// start. Update may be called once with the whole message or several times
// with consecutive pieces of it. OpenSSL failures raise "<name> <step>.
// OpenSSL: ...", the name given at the start telling which message it was
// ("Segment" gives "Segment Encrypt Init. OpenSSL: ...").
class TAesGcmStream {
public:
    static constexpr std::size_t KeySize = 32;
    static constexpr std::size_t IVSize = 12;
    static constexpr std::size_t TagSize = 16;

    // Both raise "Invalid data encryption key length." unless AKey holds
    // KeySize bytes, before anything else.
    static TAesGcmStream Encrypting(const TBytes& AKey, const TBytes& AIV, const TBytes& AAAD,
                                    std::string_view AName);
    // ATag is the tag the message must authenticate against.
    static TAesGcmStream Decrypting(const TBytes& AKey, const TBytes& AIV, const TBytes& AAAD,
                                    std::span<const std::uint8_t> ATag, std::string_view AName);

    ~TAesGcmStream();
    TAesGcmStream(TAesGcmStream&&) noexcept;
    TAesGcmStream& operator=(TAesGcmStream&&) noexcept;

    // Encrypts or decrypts AIn into AOut, which holds at least AIn.size() bytes.
    void Update(std::span<const std::uint8_t> AIn, std::uint8_t* AOut);

    // Ends an encryption and answers its TagSize-byte tag.
    TBytes FinishEncryption();

    // Ends a decryption: true when the message authenticated. Decrypted bytes
    // are not authentic before. A rejected tag leaves no OpenSSL error queued.
    [[nodiscard]] bool FinishDecryption();

private:
    struct TContext;
    explicit TAesGcmStream(std::unique_ptr<TContext> AContext);

    std::unique_ptr<TContext> FContext;
};
