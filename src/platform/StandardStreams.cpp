#include "platform/StandardStreams.h"

#include "platform/TempFile.h"

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

fs::path SpoolStandardInput() {
    TFile Spool = CreateUnnamedTempFile();
    std::array<std::uint8_t, 1 << 16> Buffer;
    for (;;) {
        const ssize_t Count = ::read(STDIN_FILENO, Buffer.data(), Buffer.size());
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            RaiseFileError("Cannot read", "standard input");
        if (Count == 0)
            break;
        Spool.Write(std::span(Buffer).first(static_cast<std::size_t>(Count)));
    }
    if (::dup2(Spool.Handle(), STDIN_FILENO) < 0)
        RaiseFileError("Cannot read", "standard input");
    // The spooled file stays open as standard input; this name opens it again.
    return "/dev/stdin";
}

TFile StandardOutput() {
    // A duplicate, so closing the file leaves standard output itself open.
    const int Handle = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (Handle < 0)
        RaiseFileError("Cannot write", "standard output");
    return TFile::AdoptStream(Handle, "standard output");
}

bool StandardOutputIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}
