/*
 * Converts the certificate's notAfter time with OpenSSL's ASN1_TIME_to_tm and formats it with
 * strftime, giving an empty string whenever a step fails.
 */
#include "crypto/CertificateDates.h"

#include <ctime>

std::string ValidUntilText(const TOpenSSLCert& ACert) {
    if (!ACert.HasCertificate())
        return {};
    std::tm Time{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(ACert.X509Cert()), &Time) != 1)
        return {};
    char Text[32];
    if (std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S UTC", &Time) == 0)
        return {};
    return Text;
}
