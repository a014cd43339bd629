/*
 * Aliases that put OpenSSL objects into std::unique_ptr with the matching free function. An object
 * made by an OpenSSL call is then released when its holder goes out of scope, including when an
 * exception unwinds.
 */
#pragma once

#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

// Owning holders for OpenSSL objects: each frees its object on every path.
template <auto FreeFunction> struct TOpenSSLDeleter {
    // The free function is a template argument, not a stored pointer, so the deleter carries no
    // state.
    template <typename T> void operator()(T* AObject) const { FreeFunction(AObject); }
};

template <typename T, auto FreeFunction>
using TOpenSSLPtr = std::unique_ptr<T, TOpenSSLDeleter<FreeFunction>>;

using TBioPtr = TOpenSSLPtr<BIO, BIO_free_all>;
using TBignumPtr = TOpenSSLPtr<BIGNUM, BN_free>;
using TCipherCtxPtr = TOpenSSLPtr<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>;
using TCipherPtr = TOpenSSLPtr<EVP_CIPHER, EVP_CIPHER_free>;
using TEcdsaSigPtr = TOpenSSLPtr<ECDSA_SIG, ECDSA_SIG_free>;
using TKdfCtxPtr = TOpenSSLPtr<EVP_KDF_CTX, EVP_KDF_CTX_free>;
using TKdfPtr = TOpenSSLPtr<EVP_KDF, EVP_KDF_free>;
using TMdCtxPtr = TOpenSSLPtr<EVP_MD_CTX, EVP_MD_CTX_free>;
using TPkcs12Ptr = TOpenSSLPtr<PKCS12, PKCS12_free>;
using TPkeyCtxPtr = TOpenSSLPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using TPkeyPtr = TOpenSSLPtr<EVP_PKEY, EVP_PKEY_free>;
using TX509Ptr = TOpenSSLPtr<X509, X509_free>;
using TX509StackPtr = std::unique_ptr<STACK_OF(X509), decltype([](STACK_OF(X509) * S) {
                                          // sk_X509_pop_free frees each certificate in the stack
                                          // and then the stack itself.
                                          sk_X509_pop_free(S, X509_free);
                                      })>;
