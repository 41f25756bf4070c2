#pragma once
// The one way this project starts another program: by its path (never looked
// up on the search path), with an argument vector (never through a shell),
// every step of the start checked. The program, the tools, the tests and the
// benchmarks all start their children here.
//
// A child starts as a host would start it: on POSIX the signals this program
// changes get their default action back and its signal mask is empty
// (child_process_posix.cc); on Windows it gets only the handles named here
// and runs in a job of its own that ends with it, or with this program
// (child_process_windows.cc). A start that fails names the program and the
// directory with the system's reason.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvar {

enum class child_stream {
  inherit,  // the same as this program's
  discard,  // /dev/null
  collect,  // a pipe whose bytes the parent keeps
};

struct child_setup {
  std::string directory;  // where the child runs; empty: the current directory
  bool input_from_null = true;
  child_stream output = child_stream::inherit;
  child_stream errors = child_stream::inherit;
  bool errors_with_output = false;  // standard error goes wherever standard output goes
  // "NAME=value" entries added to this program's environment, each replacing
  // an entry of the same name.
  std::vector<std::string> extra_environment;
  // A descriptor the child keeps across the start (close-on-exec cleared in
  // the child only): a lock that must be held for as long as the child, or
  // anything it starts, may still be at work.
  int inherited_fd = -1;
  // The child leads a process group of its own, so that it and everything it
  // starts can be signalled together.
  bool own_process_group = false;
};

// The processor time and memory a child used, as the system counts them.
struct child_usage {
  std::int64_t user_microseconds = 0;
  std::int64_t system_microseconds = 0;
  std::int64_t max_resident_kib = 0;  // its largest resident set
};

struct child_result {
  bool started = false;
  std::string failure;   // why it could not be started
  int exit_status = -1;  // its exit status, or 128 + the signal that ended it
  // The signal that ended it, or 0 when it exited. Windows has no signals:
  // there a status of 128 + 1, 2, 3, 9 or 15 (what a job ended by
  // send_signal's kill, and this program ended by a termination request,
  // end with) stands for that signal.
  int signal = 0;
  std::string output;  // what it wrote to a collected standard output
  std::string errors;  // what it wrote to a collected standard error
  child_usage usage;   // the resources it used, from the system
};

class child_process {
 public:
  // Starts `program` with `argv` (argv[0] included). Whether it started, and
  // why not, is told by started() and failure().
  child_process(const std::string& program, const std::vector<std::string>& argv,
                const child_setup& setup);
  // A child that was never waited for is killed and reaped.
  ~child_process();
  child_process(child_process&& other) noexcept;
  child_process& operator=(child_process&&) = delete;
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& failure() const { return result_.failure; }
  int pid() const { return pid_; }

  // Sends `signal` (by its POSIX number) to the child, or to its process
  // group when it leads one. Windows has no signals: there 9 (a kill) ends
  // the child's whole job at once with status 128 + 9; 1, 2, 3 or 15 asks a
  // program of ours that defers termination by its named request event
  // (frame/termination_windows.h), and any other console program that leads
  // its own group by a Ctrl-Break (taken by ours as 15); a child that can be
  // asked neither way ends as the signal's default action would end it, its
  // job at once with status 128 + `signal`.
  void send_signal(int signal);

  // Collects the child's collected streams until it has ended (not until
  // every descendant that inherited them has: a child left behind by it never
  // holds this up), reaps it and gives its result.
  child_result wait();

  // Waits for the child's end as wait() does, for a child whose streams are
  // not collected, but gives up once `stop` says so: it is asked whenever a
  // signal interrupts the wait and at least every STOP_CHECK_MS. Nothing
  // when it gave up; the child is then still running, and the destructor
  // ends it.
  std::optional<child_result> wait_unless(const std::function<bool()>& stop);
  static constexpr int STOP_CHECK_MS = 100;

 private:
  // What the system keeps of a started child (its process, its collected
  // streams), defined by each system's source.
  struct handles;

  int pid_ = -1;
  bool waited_ = false;
  bool own_group_ = false;
  std::unique_ptr<handles> handles_;
  child_result result_;
};

// Starts the program and waits for it.
inline child_result run_child(const std::string& program, const std::vector<std::string>& argv,
                              const child_setup& setup) {
  child_process child(program, argv, setup);
  return child.wait();
}

// The folder of the running program, ending in the system's separator, where
// the programs built or installed with it lie.
std::string own_folder();

// The name by which the system knows a program built with this one:
// `name` itself on POSIX, `name` + ".exe" on Windows.
std::string program_file_name(const std::string& name);

// This process's number, as the system shows it.
std::int64_t own_process_id();

// The file of the program or library whose code holds `address` (for a
// library that looks for programs installed beside it); empty when the
// system does not tell.
std::string file_holding_code(const void* address);

// Whether `path` is a program this one could start: a regular file that
// the user may execute (on Windows any regular file, the system deciding
// at the start).
bool is_runnable_program(const std::string& path);

// The absolute folders of the search path (PATH), in order, for a library
// whose callers choose to look there; relative and empty entries name the
// current folder and are left out. The program itself never looks there.
std::vector<std::string> search_path_folders();

// What separates the folders of the search path: ':' on POSIX, ';' on
// Windows.
char search_path_separator();

}  // namespace tolvar
