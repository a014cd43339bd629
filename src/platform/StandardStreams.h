#pragma once

#include "platform/TFile.h"

#include <filesystem>

// Copies what standard input still holds into an unnamed temporary file in
// the user's temporary folder and puts that file in standard input's place:
// a container needs its input's size before its first byte, and a ZIP archive
// is read from its end. Answers the name the spooled file is opened by again.
// Raises "Cannot read "standard input": <system error text>".
std::filesystem::path SpoolStandardInput();

// Standard output, written at its own position; failures call it
// "standard output".
TFile StandardOutput();

// True when standard output is a terminal.
bool StandardOutputIsTerminal();
