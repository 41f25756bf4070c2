// Termination on POSIX: the deferred signals are noted by a handler that
// only sets a flag.

#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "frame/termination.h"

namespace tolvar {
namespace {

constexpr int DEFERRED_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

volatile sig_atomic_t noted_signal = 0;

void note_signal(int signal) {
  if (noted_signal == 0) noted_signal = signal;
}

}  // namespace

void defer_termination_signals() {
  struct sigaction noting;
  std::memset(&noting, 0, sizeof noting);
  noting.sa_handler = note_signal;
  // Interrupted calls go on where they were: a write in progress is finished.
  noting.sa_flags = SA_RESTART;
  sigemptyset(&noting.sa_mask);
  for (int signal : DEFERRED_SIGNALS) ::sigaction(signal, &noting, nullptr);
}

void ignore_write_failure_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

void ignore_closed_pipe_signal() { ::signal(SIGPIPE, SIG_IGN); }

int termination_signal() { return noted_signal; }

void end_process_by_signal(int signal) {
  struct sigaction default_action;
  std::memset(&default_action, 0, sizeof default_action);
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // A signal whose default action does not end the process (none of those
  // deferred) would land here.
  _exit(128 + signal);
}

}  // namespace tolvar
