/*
 * Small helpers over OpenSSL's per-thread error queue, its parameter arrays and memory BIOs.
 * RaiseOpenSSLError reports only the oldest queued error and leaves any later ones in the queue.
 * GetOpenSSLErrors drains the whole queue.
 */
#include "crypto/OpenSSLApi.h"

#include "platform/Error.h"

#include <cstring>
#include <openssl/err.h>

void RaiseOpenSSLError(const std::string& AContext) {
    unsigned long Code = ERR_get_error();
    if (Code == 0)
        throw EVarnelError(AContext + ". (No OpenSSL error queued.)");
    char Buffer[256] = {};
    ERR_error_string_n(Code, Buffer, sizeof Buffer);
    throw EVarnelError(AContext + ". OpenSSL: " + Buffer);
}

std::string GetOpenSSLErrors() {
    std::string Result;
    while (unsigned long Code = ERR_get_error()) {
        char Buffer[257] = {};
        ERR_error_string_n(Code, Buffer, sizeof Buffer);
        if (!Result.empty())
            Result += " | ";
        Result += Buffer;
    }
    return Result.empty() ? "Unknown OpenSSL Error" : Result;
}

// A zero ASize asks for the length of a non-null AValue: ("P-256", 0) gives a data_size of 5. A
// null AValue keeps ASize as given.
OSSL_PARAM MakeUTF8StringParam(const char* AKey, const char* AValue, std::size_t ASize) {
    OSSL_PARAM P{};
    P.key = AKey;
    P.data_type = OSSL_PARAM_UTF8_STRING;
    P.data = const_cast<char*>(AValue);
    // A null text has nothing to measure.
    P.data_size = ASize != 0 || AValue == nullptr ? ASize : std::strlen(AValue);
    return P;
}

OSSL_PARAM MakeOctetStringParam(const char* AKey, const void* AData, std::size_t ASize) {
    OSSL_PARAM P{};
    P.key = AKey;
    P.data_type = OSSL_PARAM_OCTET_STRING;
    P.data = const_cast<void*>(AData);
    P.data_size = ASize;
    return P;
}

OSSL_PARAM MakeEndParam() {
    return OSSL_PARAM{};
}

std::size_t GetMemBIOData(BIO* ABio, const char** AData) {
    char* Data = nullptr;
    // A length of zero or less from BIO_get_mem_data is reported as 0 bytes.
    long Size = BIO_get_mem_data(ABio, &Data);
    *AData = Data;
    return Size > 0 ? static_cast<std::size_t>(Size) : 0;
}
