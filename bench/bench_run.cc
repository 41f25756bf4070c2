// tolvar-bench-run: runs a program and reports what the run cost, taken from
// the kernel's own accounting of the child (wait4) and a monotonic clock.
//
//   tolvar-bench-run [--dir D] [--repeat K] [--baseline PROGRAM] -- PROGRAM ARGS...
//
// The program runs K times (default 1) in directory D, its output sent to
// /dev/null. With --baseline, the baseline program (no arguments) runs before
// each run of the program, so both are measured alternately in the same
// stretch of time and their ratio is not skewed by a machine that slows down
// or speeds up. One line of key=value pairs goes to standard output: per-run
// medians and means of wall time, user and system CPU, and the highest peak
// resident set of any run. The exit status is 1 when any run of the program
// did not exit with status 0.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "frame/child_process.h"
#include "frame/decimal.h"

namespace {

struct run_cost {
  double wall = 0, user = 0, system = 0;
  long max_rss_kib = 0;
  int exit_status = 0;  // or 128 + the signal that ended the run
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tolvar-bench-run: %s\n", what.c_str());
  std::exit(2);
}

double monotonic_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// The program keeps this program's standard input; its output goes to
// /dev/null.
run_cost run_once(const std::vector<std::string>& command) {
  tolvar::child_setup setup;
  setup.input_from_null = false;
  setup.output = tolvar::child_stream::discard;
  setup.errors = tolvar::child_stream::discard;

  run_cost cost;
  double start = monotonic_now();
  tolvar::child_result child = tolvar::run_child(command[0], command, setup);
  cost.wall = monotonic_now() - start;
  if (!child.started) fail(child.failure);
  cost.user = child.usage.user_microseconds / 1e6;
  cost.system = child.usage.system_microseconds / 1e6;
  cost.max_rss_kib = static_cast<long>(child.usage.max_resident_kib);
  cost.exit_status = child.exit_status;
  return cost;
}

struct summary {
  double wall_median = 0, wall_mean = 0, user_mean = 0, system_mean = 0;
  long max_rss_kib = 0;
  int failed = 0;
};

summary summarise(std::vector<run_cost> costs) {
  summary result;
  std::vector<double> walls;
  for (const run_cost& cost : costs) {
    walls.push_back(cost.wall);
    result.wall_mean += cost.wall / costs.size();
    result.user_mean += cost.user / costs.size();
    result.system_mean += cost.system / costs.size();
    result.max_rss_kib = std::max(result.max_rss_kib, cost.max_rss_kib);
    if (cost.exit_status != 0) ++result.failed;
  }
  std::sort(walls.begin(), walls.end());
  result.wall_median = walls[walls.size() / 2];
  return result;
}

void print_summary(const char* prefix, const summary& figures) {
  std::printf(
      "%swall_median_s=%.6f %swall_mean_s=%.6f %suser_mean_s=%.6f %ssys_mean_s=%.6f "
      "%smaxrss_kib=%ld %sfailed=%d",
      prefix, figures.wall_median, prefix, figures.wall_mean, prefix, figures.user_mean, prefix,
      figures.system_mean, prefix, figures.max_rss_kib, prefix, figures.failed);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  std::string baseline;
  long repeat = 1;
  int at = 1;
  for (; at < argc; ++at) {
    std::string_view word = argv[at];
    if (word == "--") {
      ++at;
      break;
    }
    if (at + 1 >= argc) fail("no value for " + std::string(word));
    if (word == "--dir")
      dir = argv[++at];
    else if (word == "--repeat")
      repeat = static_cast<long>(tolvar::parse_decimal<unsigned>(argv[++at]).value_or(0));
    else if (word == "--baseline")
      baseline = argv[++at];
    else
      fail("unknown option " + std::string(word));
  }
  if (at >= argc || repeat < 1) {
    fail("usage: tolvar-bench-run [--dir D] [--repeat K] [--baseline PROGRAM] -- PROGRAM ARGS...");
  }
  std::vector<std::string> command(argv + at, argv + argc);
  if (!dir.empty() && chdir(dir.c_str()) != 0) fail("cannot enter " + dir);

  std::vector<run_cost> program_costs, baseline_costs;
  for (long i = 0; i < repeat; ++i) {
    if (!baseline.empty()) baseline_costs.push_back(run_once({baseline}));
    program_costs.push_back(run_once(command));
  }

  summary program = summarise(program_costs);
  std::printf("runs=%ld ", repeat);
  print_summary("", program);
  if (!baseline.empty()) {
    summary base = summarise(baseline_costs);
    std::printf(" ");
    print_summary("base_", base);
    std::printf(" ratio_median=%.3f ratio_mean=%.3f", program.wall_median / base.wall_median,
                program.wall_mean / base.wall_mean);
  }
  std::printf("\n");
  return program.failed == 0 ? 0 : 1;
}
