#pragma once
// A long NETDAT0.LOG as receive runs write it, built in memory, for the
// tests and the benchmark of what the tools make of many runs.

#include <string>

namespace tolvar::testing {

// `runs` runs of `packets` packets each, each run after its empty line and
// start line, the packets in 200 games, every tenth one failed ("GGR") and
// kept as undelivered ("UDL").
std::string long_receive_log(int runs, int packets);

}  // namespace tolvar::testing
