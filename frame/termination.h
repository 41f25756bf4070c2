#pragma once
// Termination that can be caught never stops a run part way through an
// entry: on POSIX the signals SIGTERM, SIGINT, SIGHUP and SIGQUIT; on
// Windows the console's control events (Ctrl-C as 2, Ctrl-Break as 15, the
// console closed as 1, logoff and shutdown as 15, by the numbers of the
// signals they stand for). The program only notes the request; the run goes
// on to the next point where no entry is half written and no packet half
// handled (between packets, before a packet's first effect, in a lock wait)
// and ends there by the same signal, so that whoever started it sees how it
// ended (a shell shows 128 + the signal's number). SIGKILL and
// TerminateProcess cannot be deferred; the append protocol (frame/append.h)
// and the progress of a receive run see to what they leave.

namespace tolvar {

// Installs the handlers that note termination requests (main only; tests and
// fuzz targets run without them).
void defer_termination_signals();

// Makes a write past the file-size limit fail as an error that the append
// can cut back, and a console that went away fail as a write, instead of
// ending the process (main only).
void ignore_write_failure_signals();

// Makes a write to a pipe whose reader went away fail as a write instead of
// ending the process (a tool whose output is piped).
void ignore_closed_pipe_signal();

// The signal that asked the run to end, or 0.
int termination_signal();

// Ends the run (by throwing run_ended, frame/run_end.h) when a signal has
// asked it to; a point where nothing is half done calls it.
void end_run_if_terminated();

// Ends the process by `signal` with its default action, as if it had not
// been deferred (on Windows: with status 128 + `signal`). Only main calls
// it, after every file is closed.
[[noreturn]] void end_process_by_signal(int signal);

}  // namespace tolvar
