#pragma once

#include <string>

// The bash completion script of `varnel`, made from the command table: the
// commands, each command's options, and for each value or operand what kind
// of word completes it (a folder, a file, a container, or free text).
std::string BashCompletionScript();
