// The report page of a long log (tolvar-log --html): reading 100,000 logged
// packets over 1,000 runs, summing them and writing the page. Run by hand
// (never by ctest): build-*/bench/tolvar-report-bench

#include <benchmark/benchmark.h>

#include <string>

#include "frame/event_log.h"
#include "frame/log_reader.h"
#include "frame/messages.h"
#include "tools/node_page.h"
#include "tools/run_history.h"

namespace {

using namespace tolvar;

// A log as receive runs write it: `runs` runs of `packets` packets each, in
// 200 games, every tenth packet kept as undelivered.
std::string long_log(int runs, int packets) {
  std::string log;
  for (int run = 0; run < runs; ++run) {
    log += "\r\n" + format_start_line("v1.00", {run % 24, run % 60, 0});
    for (int packet = 0; packet < packets; ++packet) {
      log += std::string(RECEIVING_TEXT) + "G" + std::to_string(packet * 2 + run % 2) + "/T...";
      if (packet % 10 == 0) {
        log += std::string(ERROR_PREFIX_OPEN) + "GGR" + std::string(ERROR_PREFIX_CLOSE) +
               coded_text<message_code::GGR>() + "\r\n" + std::string(ERROR_PREFIX_OPEN) + "UDL" +
               std::string(ERROR_PREFIX_CLOSE) + coded_text<message_code::UDL>("U") + "\r\n";
      } else {
        log += "\r\n";
      }
    }
  }
  return log;
}

void report_page_of_a_long_log(benchmark::State& state) {
  std::string log = long_log(1000, static_cast<int>(state.range(0)) / 1000);
  std::size_t page_bytes = 0;
  for (auto _ : state) {
    tools::run_history history = tools::history_from_log(read_log_runs(log));
    tools::node_page_source source;
    source.log_name = "NETDAT0.LOG";
    std::string page = tools::node_page(history, source);
    page_bytes = page.size();
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["log_bytes"] = static_cast<double>(log.size());
  state.counters["page_bytes"] = static_cast<double>(page_bytes);
}
BENCHMARK(report_page_of_a_long_log)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
