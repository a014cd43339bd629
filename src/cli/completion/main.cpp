// Writes the bash completion script of `varnel` (made from the command table)
// to the file named by its one argument; run by the build.
#include "cli/BashCompletion.h"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: varnel_completion OUTPUT\n";
        return 2;
    }
    std::ofstream Out(argv[1], std::ios::binary | std::ios::trunc);
    Out << BashCompletionScript();
    Out.close();
    if (!Out) {
        std::cerr << "varnel_completion: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
