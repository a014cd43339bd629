/*
 * Reads passwords from a file, from standard input, or from the controlling terminal with echo
 * off, without leaving their bytes in memory that is freed unwiped. Every buffer is reserved up
 * front and grows only through AppendSecret, which wipes the room it leaves. Failure paths wipe a
 * partial answer before throwing. THiddenInput registers the saved terminal settings so that a
 * signal that ends the program can restore them. TTerminal opens /dev/tty itself, so prompting
 * works even when standard input is redirected.
 */
#include "cli/PasswordInput.h"

#include "platform/Bytes.h"
#include "platform/Error.h"
#include "platform/Interrupts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Passwords are read into room made once, so no copy of their bytes is left
// behind in memory released by a growing string; room that runs out is
// replaced by twice as much and the old room wiped.
constexpr std::size_t PasswordRoom = 1024;

void AppendSecret(std::string& AText, const char* AData, std::size_t ALength) {
    // Growth is done by hand, because appending past capacity would let std::string reallocate and
    // free the old bytes unwiped. For example, with size 1020 and capacity 1024, appending 10
    // bytes reserves 2060, copies the text and wipes the old room.
    if (AText.size() + ALength > AText.capacity()) {
        std::string Larger;
        Larger.reserve(2 * (AText.size() + ALength));
        Larger = AText;
        SecureWipe(AText);
        AText.swap(Larger);
    }
    AText.append(AData, ALength);
}

void StripOneLineEnd(std::string& AText) {
    if (!AText.empty() && AText.back() == '\n') {
        // pop_back leaves the removed byte in the buffer past the end, so it is overwritten first.
        AText.back() = '\0';
        AText.pop_back();
        if (!AText.empty() && AText.back() == '\r') {
            AText.back() = '\0';
            AText.pop_back();
        }
    }
}

// All of AHandle's bytes; false when it cannot be read.
bool ReadAllSecret(int AHandle, std::string& AText) {
    AText.reserve(PasswordRoom);
    char Piece[256];
    ssize_t Count;
    // read returns 0 only at end of file, and EINTR is retried. Any other error breaks out with
    // Count negative, which makes the result false.
    while ((Count = ::read(AHandle, Piece, sizeof Piece)) != 0) {
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            break;
        AppendSecret(AText, Piece, static_cast<std::size_t>(Count));
    }
    // Piece still holds the last chunk of secret bytes on the stack.
    OPENSSL_cleanse(Piece, sizeof Piece);
    return Count == 0;
}

// Echo off for one answer, and back as it was on every way out: a return, an
// exception, or a signal that ends the program (CleanUpOnInterrupt).
class THiddenInput {
public:
    explicit THiddenInput(int AHandle) : FHandle(AHandle) {
        // When the handle is not a terminal, tcgetattr fails, nothing is changed, and the
        // destructor does nothing.
        FActive = ::tcgetattr(FHandle, &FSaved) == 0;
        if (!FActive)
            return;
        RememberTerminalSettings(FHandle, FSaved);
        termios Silent = FSaved;
        Silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the final newline, so the cursor leaves the prompt line. TCSAFLUSH
        // discards input typed ahead of the prompt.
        Silent.c_lflag |= ECHONL;
        ::tcsetattr(FHandle, TCSAFLUSH, &Silent);
    }
    ~THiddenInput() {
        if (!FActive)
            return;
        ::tcsetattr(FHandle, TCSAFLUSH, &FSaved);
        ForgetTerminalSettings();
    }
    THiddenInput(const THiddenInput&) = delete;
    THiddenInput& operator=(const THiddenInput&) = delete;

private:
    int FHandle;
    termios FSaved{};
    bool FActive = false;
};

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
        std::string Line;
        Line.reserve(PasswordRoom);
        ssize_t N;
        {
            // Hidden ends with this block, so echo is back before any error is thrown below.
            THiddenInput Hidden(FFd);
            char C;
            // Reading one byte at a time consumes nothing past the newline. End of file (N == 0)
            // also ends the answer and keeps what was typed.
            while ((N = ::read(FFd, &C, 1)) == 1 && C != '\n')
                AppendSecret(Line, &C, 1);
            // Wipes the last byte read, which may be part of the password.
            C = '\0';
        }
        if (N < 0) {
            SecureWipe(Line);
            throw EVarnelError(std::string("Cannot read the password: ") + std::strerror(errno));
        }
        // A trailing carriage return is dropped, as StripOneLineEnd does for files.
        if (!Line.empty() && Line.back() == '\r') {
            Line.back() = '\0';
            Line.pop_back();
        }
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
    const bool FromStandardInput = APath == "-";
    const int Handle =
        FromStandardInput ? STDIN_FILENO : ::open(APath.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    // ReadAllSecret runs only if the open succeeded, and standard input is never closed here.
    const bool Read = Handle >= 0 && ReadAllSecret(Handle, Text);
    if (Handle >= 0 && !FromStandardInput)
        ::close(Handle);
    if (!Read) {
        SecureWipe(Text);
        throw EVarnelError("Cannot read password file \"" + APath + "\".");
    }
    // Only one line end is removed, so "pw\n\n" becomes "pw\n".
    StripOneLineEnd(Text);
    return Text;
}

bool CanPromptForPassword() {
    // The decision looks at standard input, although the prompt itself goes through /dev/tty.
    return ::isatty(STDIN_FILENO) == 1;
}

std::string PromptForPassword(const std::string& APrompt, bool AConfirm) {
    TTerminal Terminal;
    std::string Password = Terminal.ReadHidden(APrompt);
    if (AConfirm) {
        std::string Again = Terminal.ReadHidden("Confirm password: ");
        TWipeOnExit WipeAgain(Again);
        // Again is wiped by WipeAgain on every way out. Password is wiped here because it will not
        // reach the caller.
        if (Again != Password) {
            SecureWipe(Password);
            throw EVarnelError("The passwords do not match.");
        }
    }
    return Password;
}
