// The password prompt in a pseudo-terminal: echo is off while the password is
// typed and on again however the prompt ends, also when a signal ends the
// program while it waits.

#include "support/ProcessRunner.h"
#include "support/TestFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A pseudo-terminal pair; the test keeps the terminal side open to look at
// its settings while the program runs on it.
class TPseudoTerminal {
public:
    TPseudoTerminal() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            throw std::runtime_error("no pseudo-terminal");
        FName = ::ptsname(FMaster);
        FTerminal = ::open(FName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (FTerminal < 0)
            throw std::runtime_error("cannot open " + FName);
    }
    ~TPseudoTerminal() {
        ::close(FTerminal);
        ::close(FMaster);
    }

    // Runs AArgs with the terminal as its controlling terminal and standard streams.
    pid_t Start(const std::vector<std::string>& AArgs) const {
        const std::string Binary = VarnelBinary();
        std::vector<char*> Argv{const_cast<char*>(Binary.c_str())};
        for (const auto& A : AArgs)
            Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        const pid_t Pid = ::fork();
        if (Pid == 0) {
            ::setsid();
            const int Terminal = ::open(FName.c_str(), O_RDWR); // becomes the controlling terminal
            for (int Stream = 0; Stream < 3; ++Stream)
                ::dup2(Terminal, Stream);
            ::execv(Binary.c_str(), Argv.data());
            ::_exit(127);
        }
        return Pid;
    }

    bool Echoing() const {
        termios Settings{};
        ::tcgetattr(FTerminal, &Settings);
        return (Settings.c_lflag & ECHO) != 0;
    }

    // Reads what the program wrote until AText shows or ASeconds pass (at
    // least one look, 50 ms long).
    bool WaitForText(const std::string& AText, int ASeconds) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
        do {
            pollfd Poll{FMaster, POLLIN, 0};
            if (::poll(&Poll, 1, 50) == 1) {
                char Buffer[256];
                const ssize_t N = ::read(FMaster, Buffer, sizeof Buffer);
                if (N > 0)
                    FShown.append(Buffer, static_cast<std::size_t>(N));
            }
            if (FShown.find(AText) != std::string::npos)
                return true;
        } while (std::chrono::steady_clock::now() < Deadline);
        return false;
    }

    void Type(const std::string& AKeys) const {
        (void)!::write(FMaster, AKeys.data(), AKeys.size());
    }
    const std::string& Shown() const { return FShown; }

private:
    int FMaster = -1;
    int FTerminal = -1;
    std::string FName;
    std::string FShown;
};

struct TPromptEnd {
    const char* Name;
    const char* Keys; // typed at the prompt
    int Signal;       // sent to the program instead, when Keys is empty
    int ExitCode;
};
void PrintTo(const TPromptEnd& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

const TPromptEnd PromptEnds[] = {
    {"PasswordTyped", "pw\n", 0, 0},
    {"CtrlC", "\x03", 0, 128 + SIGINT},
    {"CtrlBackslash", "\x1c", 0, 128 + SIGQUIT},
    {"Sigterm", "", SIGTERM, 128 + SIGTERM},
    {"Hangup", "", SIGHUP, 128 + SIGHUP},
};

class CliPrompt : public ::testing::TestWithParam<TPromptEnd> {
protected:
    TTestFolder Folder;
};

} // namespace

TEST_P(CliPrompt, LeavesTheTerminalEchoingHoweverItEnds) {
    const fs::path Plain = Folder / "plain.txt", Container = Folder / "plain.tdf",
                   Password = Folder / "pw", Restored = Folder / "restored.txt";
    WriteFileText(Plain, "plain");
    WriteFileText(Password, "pw\n");
    ASSERT_EQ(RunVarnel({"encrypt", Plain.string(), "-o", Container.string(), "--password-file",
                         Password.string()})
                  .ExitCode,
              0);

    TPseudoTerminal Terminal;
    ASSERT_TRUE(Terminal.Echoing());
    const pid_t Pid = Terminal.Start({"decrypt", Container.string(), "-o", Restored.string()});
    ASSERT_TRUE(Terminal.WaitForText("Password: ", 20)) << Terminal.Shown();
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Terminal.Echoing() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Terminal.Echoing()) << "the password would show";

    const TPromptEnd& C = GetParam();
    if (C.Signal != 0)
        ::kill(Pid, C.Signal);
    else
        Terminal.Type(C.Keys);
    int Status = 0;
    while (::waitpid(Pid, &Status, WNOHANG) == 0)
        Terminal.WaitForText("\x01", 0); // keeps the program's output flowing
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == C.ExitCode) << Status << "\n"
                                                                        << Terminal.Shown();
    EXPECT_TRUE(Terminal.Echoing()) << "the terminal was left without echo";
    EXPECT_EQ(fs::exists(Restored), C.ExitCode == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CliPrompt, ::testing::ValuesIn(PromptEnds), CaseName);
