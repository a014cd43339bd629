#pragma once

#include <string>
#include <vector>

// Runs the `openssl` command line tool with AArguments (each quoted for the
// shell) and returns its standard output. Throws std::runtime_error with the
// exit status when the tool fails, so a cross-check cannot pass by accident.
std::string RunOpenSSLCommand(const std::vector<std::string>& AArguments);
