#pragma once
// Termination by a signal that can be caught (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT) never stops a run part way through an entry. The program only
// notes the signal; the run goes on to the next point where no entry is half
// written and no packet half handled (between packets, before a packet's
// first effect, in a lock wait) and ends there by the same signal, so that
// whoever started it sees how it ended (a shell shows 128 + the signal's
// number). SIGKILL cannot be deferred; the append protocol (frame/append.h)
// and the progress of a receive run see to what it leaves.

#include <csignal>

namespace tolvar {

inline constexpr int DEFERRED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Installs the handlers that note the signals (main only; tests and fuzz
// targets run without them).
void defer_termination_signals();

// The signal that asked the run to end, or 0.
int termination_signal();

// Ends the run (by throwing run_ended, frame/run_end.h) when a signal has
// asked it to; a point where nothing is half done calls it.
void end_run_if_terminated();

// Ends the process by `signal` with its default action, as if it had not
// been deferred. Only main calls it, after every file is closed.
[[noreturn]] void end_process_by_signal(int signal);

}  // namespace tolvar
