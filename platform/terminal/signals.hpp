// The terminal's state as the signal handlers need it, and the handlers.
//
// A signal may end or stop the program at any moment, so what a handler needs (the terminal's
// settings before and during the program, whether its cursor stands mid-line) lives in one
// process-wide record, and the handlers do only what is async-signal-safe: tcsetattr, tcflush,
// fcntl, write, poll, clock_gettime, sigaction, raise and _exit.
#pragma once

#include <termios.h>

namespace sixteen::terminal::signals {

// SIGINT, SIGTERM and SIGHUP end the program with status 128 + signal, after the terminal is
// restored. A signal ignored when the program started stays ignored.
//
// No handler waits long for the terminal: its bytes go out without blocking, within a short
// bound, so that a terminal that has stopped reading cannot keep the program from ending; the
// settings come back all the same.
void install_ending_handlers();

// The terminal on `fd` goes from `saved` to `raw` (already set by the caller) and back on every
// way out: the ending signals, the crash signals and every other signal that ends a program by
// default, the real-time ones too (restored, then the signal does what it did before), and
// suspend (restored while stopped, `raw` again when continued, and resumed() reports it).
void guard_terminal(int fd, const termios& saved, const termios& raw);

// The terminal is restored by the caller from here on; the handlers leave it alone.
void release_terminal();

// The terminal the program's lines go to, and whether its cursor is not at the start of a line:
// a signal that ends or stops the program ends that line first, so that the shell's next line
// starts at the left.
void watch_output(int fd);
void set_mid_line(bool mid_line);
// While the text screen keeps its last row on the terminal's last line below a scrolling region,
// every way out and every stop writes `way_back` (at most 63 bytes) in place of ending the line:
// it gives the whole screen back to scrolling and leaves the cursor at the start of a line of
// its own. Empty when there is none; a stop clears it, as it leaves the region.
void set_way_back(const char* way_back);
// How often the program was continued after a suspend, and how often the terminal's size
// changed: each reader compares with the count it saw last.
unsigned resume_count();
unsigned resize_count();

// A picture is up on the terminal's alternate screen: every way out leaves it first (and ends
// any control sequence cut short), and a continue after a suspend goes back to it; the picture
// is drawn again then (resume_count() tells).
void set_alternate_screen(bool on);

// Gives the calling thread an alternate signal stack of its own, unless it has one already (a
// sanitizer's, say), so that a fault from a stack overflow on it still runs the handlers and
// restores the terminal; a new thread has none. Called at the start of a thread that may take
// the crash signals; the stack goes with the thread. Safe to call more than once.
void prepare_thread();

}  // namespace sixteen::terminal::signals
