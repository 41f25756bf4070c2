#include <csignal>
#include <string>
#include <vector>

#include "app/entry.h"
#include "frame/journal.h"
#include "frame/run_end.h"
#include "frame/termination.h"

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as an error that the append
  // can cut back, not kill the run half-way through an entry; a console that
  // went away must not end the run either (its output is passed over).
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  tolvar::defer_termination_signals();
  std::vector<std::string> args(argv, argv + argc);
  int signal = 0;
  int status = 0;
  try {
    status = tolvar::run_program(args);
  } catch (const tolvar::run_ended& ended) {
    status = ended.exit_status();
    signal = ended.signal();
  }
  tolvar::journal_end_run(status, signal);
  if (signal != 0) tolvar::end_process_by_signal(signal);
  return status;
}
