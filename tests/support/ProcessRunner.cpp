/*
 * Runs a program as a child process for tests and collects what it writes. RunProcess writes
 * AInput to a file in a private test folder and sets up posix_spawn file actions that open that
 * file and two output files on descriptors 0, 1 and 2. It then spawns the program directly, with
 * no shell, waits for it, and reads both output files into a TProcessResult. RunVarnel does the
 * same for the path VarnelBinary builds.
 */
#include "support/ProcessRunner.h"

#include "support/TestFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>

extern char** environ;

// Trailing CR and LF are stripped first, so a final line end does not count as an empty last line:
// "a\nb\n" gives "b", text without a newline comes back whole, and empty stays empty.
std::string TProcessResult::LastErrorLine() const {
    std::string Text = Err;
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
        Text.pop_back();
    std::size_t Start = Text.rfind('\n');
    return Start == std::string::npos ? Text : Text.substr(Start + 1);
}

// Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's becomes
// 'it'\''s'.
std::string ShellQuoted(const std::string& AText) {
    std::string Quoted = "'";
    for (char C : AText)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

TProcessResult RunProcess(const std::string& AProgram, const std::vector<std::string>& AArguments,
                          const std::string& AInput) {
    TTestFolder Folder;
    const auto In = Folder / "stdin", Out = Folder / "stdout", Err = Folder / "stderr";
    WriteFileText(In, AInput);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The file actions run in the child before the program starts, so the test process's own
    // descriptors are left alone.
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // argv[0] is the program path; the pointers point into strings that live until this function
    // returns, which is past the spawn.
    std::vector<char*> Argv{const_cast<char*>(AProgram.c_str())};
    for (const auto& A : AArguments)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);

    pid_t Pid = 0;
    // posix_spawn takes AProgram as a path and does not search PATH.
    int Rc = posix_spawn(&Pid, AProgram.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Rc != 0)
        throw std::runtime_error("cannot start " + AProgram);
    int Status = 0;
    // The output files are read only after the child has ended.
    waitpid(Pid, &Status, 0);

    TProcessResult Result;
    // A child killed by a signal gives -1.
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Result.Out = TextOf(ReadFileBytes(Out));
    Result.Err = TextOf(ReadFileBytes(Err));
    return Result;
}

std::string VarnelBinary() {
    const char* Dir = std::getenv("VARNEL_BIN_DIR");
    // Without VARNEL_BIN_DIR the binary is looked for in the current directory.
    return std::string(Dir ? Dir : ".") + "/varnel";
}

TProcessResult RunVarnel(const std::vector<std::string>& AArguments, const std::string& AInput) {
    return RunProcess(VarnelBinary(), AArguments, AInput);
}
