#pragma once

#include <string>
#include <vector>

// The lines a passing password-container self-test logs after the eleven
// known-answer lines, as the core and the window's smoke test both report them.
const std::vector<std::string>& PassingContainerSelfTestLines();
