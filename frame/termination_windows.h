#pragma once
// Windows only, for the platform layer's *_windows.cc sources: how another
// program asks one of ours to end by a signal. Windows has no signals, and a
// console's Ctrl-Break reaches only a process group that shares the console;
// so each of our programs that defers termination (frame/termination.h)
// waits on one named event per deferred signal, which a program of the same
// user sets to ask (child_process::send_signal).

#include <string>

namespace tolvar {

// The signals that can be asked for so: SIGHUP, SIGINT, SIGQUIT, SIGTERM.
inline constexpr int REQUESTABLE_SIGNALS[] = {1, 2, 3, 15};

// "Local\tolvar-end-<process id>-<signal>": the event that asks process
// `process_id` to end by `signal`.
std::wstring termination_request_name(unsigned long process_id, int signal);

}  // namespace tolvar
