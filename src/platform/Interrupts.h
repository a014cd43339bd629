#pragma once

#include <string_view>
#include <termios.h>

// What a signal that ends the program must still undo before it ends: named
// temporary files (unnamed ones vanish with the process by themselves) and a
// terminal whose echo a password prompt switched off. The handled signals are
// those whose default is to end the process quietly: HUP, INT, QUIT, TERM,
// PIPE, ALRM, USR1, USR2, XCPU, VTALRM, and BUS (how a mapped file that
// shrinks while it is read shows). A signal the program was started with set
// to "ignore" (nohup) stays ignored. The process then exits with 128 plus the
// signal's number.
void CleanUpOnInterrupt();

// A named temporary file in the folder held open as ADirHandle, to be removed
// should the program be interrupted. Returns a ticket for Forget; -1 when the
// table is full (only interrupt clean-up misses the file then).
int RememberNamedTempFile(int ADirHandle, std::string_view AName);
void ForgetNamedTempFile(int ATicket);

// While a prompt reads with echo off: the terminal and the settings it is
// restored to should the program be interrupted.
void RememberTerminalSettings(int AHandle, const termios& ASaved);
void ForgetTerminalSettings();
