#pragma once

#include "crypto/TOpenSSLCert.h"

#include <string>

// The end of a certificate's validity as "YYYY-MM-DD hh:mm:ss UTC"; empty
// without a certificate or when the time cannot be read.
std::string ValidUntilText(const TOpenSSLCert& ACert);
