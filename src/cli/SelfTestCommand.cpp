/*
 * Runs the validation vectors and then the container self-test, printing each line to AOut, and
 * returns 0 only when both pass. Both always run, since their results are combined afterwards.
 * FailurePrefix picks the lead-in for a command's failure line.
 */
#include "cli/Commands.h"

#include "container/ContainerSelfTest.h"

#include <ostream>

int RunSelfTest(std::ostream& AOut) {
    auto Print = [&AOut](const std::string& ALine) { AOut << ALine << std::endl; };
    bool VectorsPassed = RunValidationVectors(ContainerValidationOperations(), Print);
    bool ContainerPassed = RunContainerSelfTest(Print);
    return VectorsPassed && ContainerPassed ? 0 : 1;
}

const char* FailurePrefix(const std::string& ACommand) {
    if (ACommand == "encrypt")
        return "Encryption failed: ";
    if (ACommand == "decrypt")
        return "Decryption failed: ";
    if (ACommand == "inspect")
        return "Container inspection failed: ";
    if (ACommand == "identity new")
        return "Identity creation failed: ";
    return "varnel: ";
}
