#include "crypto/OpenSSLApi.h"
#include "crypto/OpenSSLHolders.h"

#include "platform/Error.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <openssl/err.h>
#include <openssl/evperr.h>
#include <openssl/pemerr.h>

namespace {

// Every case starts and ends with an empty error queue of this thread.
class ErrorQueue : public ::testing::Test {
protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override {
        EXPECT_EQ(ERR_peek_error(), 0u) << "errors left queued";
        ERR_clear_error();
    }
};

TEST_F(ErrorQueue, RaiseWithEmptyQueueSaysSo) {
    EXPECT_THAT([] { RaiseOpenSSLError("HKDF failed"); },
                ThrowsMessage<EVarnelError>("HKDF failed. (No OpenSSL error queued.)"));
}

TEST_F(ErrorQueue, RaiseReportsOldestAndKeepsTheRest) {
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    const std::string Message = ThrownMessage([] { RaiseOpenSSLError("SignInit"); });
    EXPECT_EQ(Message.rfind("SignInit. OpenSSL: error:", 0), 0u) << Message;
    EXPECT_NE(Message.find("bad decrypt"), std::string::npos) << Message;
    EXPECT_EQ(Message.find("no start line"), std::string::npos) << Message;

    unsigned long Remaining = ERR_get_error();
    EXPECT_EQ(ERR_GET_LIB(Remaining), ERR_LIB_PEM);
    EXPECT_EQ(ERR_GET_REASON(Remaining), PEM_R_NO_START_LINE);
}

TEST_F(ErrorQueue, GetErrorsJoinsOldestFirstAndEmptiesQueue) {
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    ERR_raise(ERR_LIB_PEM, PEM_R_NO_START_LINE);
    ERR_raise(ERR_LIB_EVP, EVP_R_INVALID_KEY_LENGTH);
    std::string Text = GetOpenSSLErrors();
    EXPECT_EQ(ERR_peek_error(), 0u);

    std::size_t First = Text.find(" | ");
    ASSERT_NE(First, std::string::npos) << Text;
    std::size_t Second = Text.find(" | ", First + 3);
    ASSERT_NE(Second, std::string::npos) << Text;
    EXPECT_EQ(Text.find(" | ", Second + 3), std::string::npos) << Text;
    EXPECT_NE(Text.substr(0, First).find("bad decrypt"), std::string::npos) << Text;
    EXPECT_NE(Text.substr(First, Second - First).find("no start line"), std::string::npos);
    EXPECT_NE(Text.substr(Second).find("invalid key length"), std::string::npos) << Text;
    EXPECT_EQ(Text.rfind("error:", 0), 0u) << Text;
}

TEST_F(ErrorQueue, GetErrorsWithEmptyQueueIsUnknown) {
    EXPECT_EQ(GetOpenSSLErrors(), "Unknown OpenSSL Error");
}

TEST(ParamBuilders, Utf8StringMeasuresWhenSizeIsZero) {
    static const char Value[] = "SHA256";
    OSSL_PARAM Measured = MakeUTF8StringParam("digest", Value, 0);
    EXPECT_STREQ(Measured.key, "digest");
    EXPECT_EQ(Measured.data_type, static_cast<unsigned>(OSSL_PARAM_UTF8_STRING));
    EXPECT_EQ(Measured.data, Value);
    EXPECT_EQ(Measured.data_size, 6u);
    EXPECT_EQ(Measured.return_size, 0u);

    OSSL_PARAM Sized = MakeUTF8StringParam("digest", Value, 3);
    EXPECT_EQ(Sized.data_size, 3u);
}

TEST(ParamBuilders, OctetStringKeepsPointerAndSize) {
    const unsigned char Bytes[] = {1, 2, 3, 4};
    OSSL_PARAM P = MakeOctetStringParam("key", Bytes, sizeof Bytes);
    EXPECT_STREQ(P.key, "key");
    EXPECT_EQ(P.data_type, static_cast<unsigned>(OSSL_PARAM_OCTET_STRING));
    EXPECT_EQ(P.data, Bytes);
    EXPECT_EQ(P.data_size, 4u);
    EXPECT_EQ(P.return_size, 0u);
}

TEST(ParamBuilders, ListIsReadableByOpenSSL) {
    const unsigned char Salt[] = {9, 8, 7};
    OSSL_PARAM List[] = {MakeUTF8StringParam("digest", "SHA256", 0),
                         MakeOctetStringParam("salt", Salt, sizeof Salt), MakeEndParam()};
    const OSSL_PARAM End = MakeEndParam();
    EXPECT_EQ(End.key, nullptr);
    EXPECT_EQ(End.data, nullptr);
    EXPECT_EQ(End.data_type, 0u);
    EXPECT_EQ(End.data_size, 0u);

    const char* Digest = nullptr;
    ASSERT_EQ(OSSL_PARAM_get_utf8_string_ptr(OSSL_PARAM_locate_const(List, "digest"), &Digest), 1);
    EXPECT_STREQ(Digest, "SHA256");
    const void* SaltData = nullptr;
    std::size_t SaltSize = 0;
    ASSERT_EQ(OSSL_PARAM_get_octet_string_ptr(OSSL_PARAM_locate_const(List, "salt"), &SaltData,
                                              &SaltSize),
              1);
    EXPECT_EQ(SaltSize, 3u);
    EXPECT_EQ(std::memcmp(SaltData, Salt, 3), 0);
    EXPECT_EQ(OSSL_PARAM_locate_const(List, "info"), nullptr);
}

TEST(MemBIO, ReturnsWrittenBytes) {
    TBioPtr Bio(BIO_new(BIO_s_mem()));
    ASSERT_TRUE(Bio);
    const char* Data = "not null";
    EXPECT_EQ(GetMemBIOData(Bio.get(), &Data), 0u);

    ASSERT_EQ(BIO_write(Bio.get(), "hello\0world", 11), 11);
    EXPECT_EQ(GetMemBIOData(Bio.get(), &Data), 11u);
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(std::string(Data, 11), std::string("hello\0world", 11));
}

} // namespace
