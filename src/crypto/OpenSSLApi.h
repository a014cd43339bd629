#pragma once

#include <cstddef>
#include <string>

#include <openssl/bio.h>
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
