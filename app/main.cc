#include <csignal>
#include <string>
#include <vector>

#include "app/entry.h"
#include "frame/run_end.h"

int main(int argc, char** argv) {
  // A write past the file-size limit must fail as an error that the append
  // can cut back, not kill the run half-way through an entry.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  try {
    return tolvar::run_program(args);
  } catch (const tolvar::run_ended& ended) {
    return ended.exit_status();
  }
}
