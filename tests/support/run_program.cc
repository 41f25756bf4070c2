/*
 * Starts programs as child processes for the tests. The runs that wait for an end go through
 * run_in, which has run_child collect both output streams and turns its answer into a run_result.
 * The limited and other-user runs put a wrapper program in front of the built tolvar, with the
 * wrapper's options as leading arguments. start_tolvar instead builds a child_process itself and
 * returns it without collecting a result.
 */
#include "support/run_program.h"

#include <stdexcept>

#include "support/platform.h"

namespace tolvar::testing {
namespace {

// The program's path goes first because a child expects its own name as argument zero; callers
// pass only what follows it.
std::vector<std::string> command_line(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// The one setpriv that starts a program as a user of its own.
const char* const SETPRIV = "/usr/bin/setpriv";

}  // namespace

run_result run_in(const std::string& dir, const std::string& program,
                  const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  child_setup setup;
  setup.directory = dir;
  setup.output = child_stream::collect;
  setup.errors = child_stream::collect;
  setup.extra_environment = extra_env;
  child_result child = run_child(program, command_line(program, args), setup);
  // A failed start throws, so a returned exit_status belongs to a program that did run.
  if (!child.started) throw std::runtime_error(child.failure);
  return {child.exit_status, std::move(child.output), std::move(child.errors)};
}

// The static is built on the first call and lives until the tests end, so callers may keep the
// reference.
const std::string& built_tolvar() {
  static const std::string path = TOLVAR_BINARY;
  return path;
}

const std::string& short_lock_tolvar() {
  static const std::string path = SHORT_LOCK_TOLVAR_BINARY;
  return path;
}

const std::string& coarse_times_tolvar() {
  static const std::string path = COARSE_TIMES_TOLVAR_BINARY;
  return path;
}

// The closing "--" ends setpriv's own options; without it, options of the program put after these
// words could be read as setpriv's.
std::vector<std::string> as_user_of_its_own() {
  if (!running_as_root() || !can_run(SETPRIV)) return {};
  return {SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

run_result run_tolvar(const std::string& dir, const std::vector<std::string>& args,
                      const std::vector<std::string>& extra_env) {
  return run_in(dir, built_tolvar(), args, extra_env);
}

namespace {

const char* const PRLIMIT = "/usr/bin/prlimit";

}  // namespace

run_result run_tolvar_limited(const std::string& dir, std::size_t limit,
                              const std::vector<std::string>& args) {
  // With a limit of 4096 and the argument in.pkt, the child runs as: prlimit --fsize=4096 TOLVAR
  // in.pkt.
  std::vector<std::string> limited = {"--fsize=" + std::to_string(limit), built_tolvar()};
  limited.insert(limited.end(), args.begin(), args.end());
  return run_in(dir, PRLIMIT, limited);
}

bool can_limit_file_size() { return can_run(PRLIMIT); }

namespace {

// The user "nobody" of Debian, and its group.
constexpr const char* OTHER_USER_ID = "65534";

}  // namespace

run_result run_tolvar_as_other_user(const std::string& dir, const std::vector<std::string>& args) {
  // Clearing the groups matters as much as the IDs: root's supplementary groups would otherwise
  // stay and could still grant access.
  std::vector<std::string> as_other = {std::string("--reuid=") + OTHER_USER_ID,
                                       std::string("--regid=") + OTHER_USER_ID, "--clear-groups",
                                       built_tolvar()};
  as_other.insert(as_other.end(), args.begin(), args.end());
  return run_in(dir, SETPRIV, as_other);
}

bool can_run_as_other_user() { return running_as_root() && can_run(SETPRIV); }

child_process start_tolvar(const std::string& dir, const std::vector<std::string>& args) {
  child_setup setup;
  setup.directory = dir;
  setup.output = child_stream::discard;
  setup.errors = child_stream::discard;
  child_process child(built_tolvar(), command_line(built_tolvar(), args), setup);
  if (!child.started()) throw std::runtime_error(child.failure());
  return child;
}

}  // namespace tolvar::testing
