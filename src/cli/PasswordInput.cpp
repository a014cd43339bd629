#include "cli/PasswordInput.h"

#include "platform/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace {

void StripOneLineEnd(std::string& AText) {
    if (!AText.empty() && AText.back() == '\n') {
        AText.pop_back();
        if (!AText.empty() && AText.back() == '\r')
            AText.pop_back();
    }
}

// The controlling terminal, opened for one prompt and closed afterwards.
class TTerminal {
public:
    TTerminal() : FFd(::open("/dev/tty", O_RDWR | O_CLOEXEC)) {
        if (FFd < 0)
            throw EVarnelError("No terminal to ask for the password; use --password-file.");
    }
    ~TTerminal() { ::close(FFd); }
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    std::string ReadHidden(const std::string& APrompt) {
        Write(APrompt);
        termios Saved{};
        bool Restore = ::tcgetattr(FFd, &Saved) == 0;
        if (Restore) {
            termios Silent = Saved;
            Silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            Silent.c_lflag |= ECHONL;
            ::tcsetattr(FFd, TCSAFLUSH, &Silent);
        }
        std::string Line;
        char C;
        ssize_t N;
        while ((N = ::read(FFd, &C, 1)) == 1 && C != '\n')
            Line += C;
        if (Restore)
            ::tcsetattr(FFd, TCSAFLUSH, &Saved);
        if (N < 0)
            throw EVarnelError(std::string("Cannot read the password: ") + std::strerror(errno));
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        return Line;
    }

    void Write(const std::string& AText) {
        if (::write(FFd, AText.data(), AText.size()) < 0)
            throw EVarnelError(std::string("Cannot use the terminal: ") + std::strerror(errno));
    }

private:
    int FFd;
};

} // namespace

std::string ReadPasswordFile(const std::string& APath) {
    std::string Text;
    if (APath == "-") {
        Text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream In(APath, std::ios::binary);
        if (!In)
            throw EVarnelError("Cannot read password file \"" + APath + "\".");
        Text.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    StripOneLineEnd(Text);
    return Text;
}

bool CanPromptForPassword() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::string PromptForPassword(const std::string& APrompt, bool AConfirm) {
    TTerminal Terminal;
    std::string Password = Terminal.ReadHidden(APrompt);
    if (AConfirm && Terminal.ReadHidden("Confirm password: ") != Password)
        throw EVarnelError("The passwords do not match.");
    return Password;
}
