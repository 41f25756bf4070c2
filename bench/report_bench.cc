// The report page of a long log (tolvar-log --html): reading 100,000 logged
// packets over 1,000 runs, summing them and writing the page. Run by hand
// (never by ctest): build-*/bench/tolvar-report-bench

#include <benchmark/benchmark.h>

#include <string>

#include "frame/log_reader.h"
#include "support/long_log.h"
#include "tools/node_page.h"
#include "tools/run_history.h"

namespace {

using namespace tolvar;

void report_page_of_a_long_log(benchmark::State& state) {
  std::string log =
      tolvar::testing::long_receive_log(1000, static_cast<int>(state.range(0)) / 1000);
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
