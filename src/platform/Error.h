#pragma once

#include <stdexcept>
#include <string>

// The one exception type of the system. Its message is the whole report, in
// the exact words the user sees after the front end's prefix
// ("Encryption failed: ", "Decryption failed: ", ...).
class EVarnelError : public std::runtime_error {
public:
    explicit EVarnelError(const std::string& AMessage) : std::runtime_error(AMessage) {}
};
