#include "cli/Commands.h"

#include <ostream>

int RunSelfTest(std::ostream& AOut) {
    AOut << "The self-test is not available in this build yet.\n";
    return 1;
}

const char* FailurePrefix(const std::string& ACommand) {
    if (ACommand == "encrypt")
        return "Encryption failed: ";
    if (ACommand == "decrypt")
        return "Decryption failed: ";
    if (ACommand == "inspect")
        return "Container inspection failed: ";
    return "varnel: ";
}
