#pragma once

#include <cstddef>
#include <string>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/params.h>

// Raises EVarnelError "<context>. OpenSSL: <oldest queued error>", or
// "<context>. (No OpenSSL error queued.)" when OpenSSL queued nothing.
[[noreturn]] void RaiseOpenSSLError(const std::string& AContext);

// Empties the calling thread's error queue into one text, oldest first,
// joined by " | "; "Unknown OpenSSL Error" when it was empty.
std::string GetOpenSSLErrors();

OSSL_PARAM MakeUTF8StringParam(const char* AKey, const char* AValue, std::size_t ASize);
OSSL_PARAM MakeOctetStringParam(const char* AKey, const void* AData, std::size_t ASize);
OSSL_PARAM MakeEndParam();

// The bytes of a memory BIO; the pointer stays valid until the BIO changes.
std::size_t GetMemBIOData(BIO* ABio, const char** AData);

// Drops the OpenSSL errors queued during its lifetime. For steps whose failure
// is an answer (no PEM block of a kind, a signature that does not verify), so
// that a later report does not name their errors as its cause.
class TDiscardOpenSSLErrors {
public:
    TDiscardOpenSSLErrors() { ERR_set_mark(); }
    ~TDiscardOpenSSLErrors() { ERR_pop_to_mark(); }
    TDiscardOpenSSLErrors(const TDiscardOpenSSLErrors&) = delete;
    TDiscardOpenSSLErrors& operator=(const TDiscardOpenSSLErrors&) = delete;
};
