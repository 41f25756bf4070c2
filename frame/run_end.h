#pragma once
// The one way a run ends early. Code that meets a fatal condition reports it
// and then throws `run_ended`; only main catches it and turns it into the exit
// status, or, for a run that a signal asked to end, into the end of the
// process by that signal. Unwinding closes every file on the way out, and
// tests can run fatal paths in-process and catch the same exception.

#include <exception>

namespace tolvar {

class run_ended : public std::exception {
 public:
  explicit run_ended(int exit_status) : exit_status_(exit_status) {}
  // A run that ends because a termination signal asked it to.
  static run_ended by_signal(int signal) {
    run_ended ended(128 + signal);
    ended.signal_ = signal;
    return ended;
  }
  int exit_status() const { return exit_status_; }
  // The signal that ended the run, or 0.
  int signal() const { return signal_; }
  const char* what() const noexcept override { return "the run ended"; }

 private:
  int exit_status_;
  int signal_ = 0;
};

// Ends the run with exit status 1, the status of every fatal condition.
[[noreturn]] inline void end_run_fatally() { throw run_ended(1); }

}  // namespace tolvar
