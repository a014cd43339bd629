#pragma once

#include <filesystem>

// The folder that holds "Certificates", "Data" and "Docs": the running
// program's own folder, unless a test pointed it elsewhere.
std::filesystem::path ProgramFolder();
void SetProgramFolderForTesting(const std::filesystem::path& AFolder); // empty restores
