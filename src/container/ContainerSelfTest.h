#pragma once

#include "crypto/ValidationVectors.h"

#include <functional>
#include <string>

class TOpenSSLCert;

// The decryption the self-test exercises; tests may hand in a faulty one to
// prove that the run notices.
using TDecryptFunction =
    std::function<void(const std::string& AInputFile, const std::string& AOutputFile,
                       const TOpenSSLCert* ARecipientKey, const std::string& APassword)>;

// Builds a small password container in a fresh folder of the temporary
// folder, checks its profile values and round trip, and checks that a wrong
// password, a changed manifest, a changed payload and a changed wrapped key
// are refused. Starts with the AES-256-GCM known-answer run. The folder is
// removed afterwards, also after an abort; a folder
// that cannot be created or removed raises EVarnelError. Answers whether every check held
// (the known-answer lines do not count, as in the window).
[[nodiscard]] bool RunContainerSelfTest(const TLogLineProc& ALog,
                                        const TDecryptFunction& ADecrypt = {});

// The validation run's operations with the payload processor's SHA-256 and
// segment-IV derivation filled in.
TValidationOperations ContainerValidationOperations();
