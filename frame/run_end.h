#pragma once
// The one way a run ends early. Code that meets a fatal condition reports it
// and then throws `run_ended`; only main catches it and turns it into the exit
// status. Unwinding closes every file on the way out, and tests can run fatal
// paths in-process and catch the same exception.

#include <exception>

namespace tolvar {

class run_ended : public std::exception {
 public:
  explicit run_ended(int exit_status) : exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }
  const char* what() const noexcept override { return "the run ended"; }

 private:
  int exit_status_;
};

// Ends the run with exit status 1, the status of every fatal condition.
[[noreturn]] inline void end_run_fatally() { throw run_ended(1); }

}  // namespace tolvar
