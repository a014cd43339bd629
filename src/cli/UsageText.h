#pragma once

#include <string>

// The usage text of one command, or the overview for an empty or unknown
// command; both are made from the command table.
std::string UsageText(const std::string& ACommand);
