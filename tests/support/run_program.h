#pragma once
// Runs the built tolvar (or another program) as a child process in a given
// directory, with no standard input, through the core's one way to start a
// program.

#include <cstddef>
#include <string>
#include <vector>

#include "frame/child_process.h"

namespace tolvar::testing {

struct run_result {
  int exit_status = -1;  // its exit status, or 128 + the signal that ended it
  std::string out;       // standard output, byte for byte
  std::string err;       // standard error (sanitizer reports land here)
};

// Runs `program` in `dir` and collects what it printed. `args` excludes the
// program's name. `extra_env` entries ("NAME=value") are added to the test's
// own environment. A program that cannot be started throws
// std::runtime_error.
run_result run_in(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args,
                  const std::vector<std::string>& extra_env = {});

// The path of the built tolvar.
const std::string& built_tolvar();

// The program built from the same core with a lock limit of
// SHORT_LOCK_LIMIT_SECONDS (short_lock_tolvar.cc): for the tests of a lock
// held past the limit, which would wait the full limit with the program.
inline constexpr int SHORT_LOCK_LIMIT_SECONDS = 2;
const std::string& short_lock_tolvar();

// The program built from the same core with the coarse rule for file times
// forced (coarse_times_tolvar.cc): for the tests of files changed during a
// run, which must hold on this kernel and without its fine change times.
const std::string& coarse_times_tolvar();

// The words that run a program, put after them, as a user of its own
// (nobody), for the tests of files the program may not read: the tests run
// as root, which reads any file. Empty where that cannot be done here (not
// root, or no setpriv).
std::vector<std::string> as_user_of_its_own();

// The built tolvar, run in `dir`.
run_result run_tolvar(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env = {});

// The built tolvar, run in `dir` with every file it writes limited to
// `limit` bytes (prlimit --fsize, util-linux): a full disk, from outside.
run_result run_tolvar_limited(const std::string& dir, std::size_t limit,
                              const std::vector<std::string>& args);

// Whether run_tolvar_limited can run here.
bool can_limit_file_size();

// The built tolvar, run in `dir` as a user of its own (nobody, through
// setpriv), for files that this user cannot write though root could.
run_result run_tolvar_as_other_user(const std::string& dir, const std::vector<std::string>& args);

// Whether run_tolvar_as_other_user can run here: as root, with setpriv
// (util-linux).
bool can_run_as_other_user();

// The built tolvar in `dir`, started and not waited for, its output
// discarded: many can run side by side, and one can be killed part-way.
child_process start_tolvar(const std::string& dir, const std::vector<std::string>& args);

}  // namespace tolvar::testing
