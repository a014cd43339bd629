#pragma once

#include "platform/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// SHA-256 over data that arrives piece by piece. OpenSSL failures raise
// "SHA-256 failed. ...".
class TSha256Stream {
public:
    TSha256Stream();
    ~TSha256Stream();
    TSha256Stream(TSha256Stream&&) noexcept;
    TSha256Stream& operator=(TSha256Stream&&) noexcept;

    void Update(const std::uint8_t* AData, std::size_t ASize);
    // The 32-byte digest; the stream is finished afterwards.
    TBytes Final();
    // The same in Base64.
    std::string FinalBase64();

private:
    struct TContext;
    std::unique_ptr<TContext> FContext;
};
