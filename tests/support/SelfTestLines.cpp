/*
 * Keeps the expected lines of a passing password-container self-test in a function-local static,
 * built once on the first call and returned by reference, so every caller compares against one
 * shared list.
 */
#include "support/SelfTestLines.h"

const std::vector<std::string>& PassingContainerSelfTestLines() {
    static const std::vector<std::string> Lines = {
        "Self-test: encrypting temporary password-protected container...",
        "Manifest profile metadata: ok",
        "Self-test: decrypting with correct password...",
        "Correct password round-trip: ok",
        "Wrong password rejection: ok - Invalid Password or Corrupt Key Access Block.",
        "Manifest tamper detection: ok - Root integrity HMAC validation failed.",
        "Payload tamper detection: ok - Payload hash validation failed.",
        "Wrapped key tamper detection: ok - Invalid Password or Corrupt Key Access Block.",
        "Password container self-test completed: ok",
    };
    return Lines;
}
