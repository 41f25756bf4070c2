/*
 * Lays the given files into a node directory, runs the program there between two readings of the
 * clock, and uses those readings to judge the send time found in the packet it wrote. send has to
 * come before expected_packets, and a second send replaces the window noted by the first.
 */
#include "send_run.h"

#include <gtest/gtest.h>

#include <ctime>

namespace tolvar::testing {

run_result send_run::send(const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& files,
                          const std::vector<std::string>& extra_env) {
  for (const auto& [name, contents] : files) {
    bool program = name.size() > 4 && name.compare(name.size() - 4, 4, ".EXE") == 0;
    if (program) {
      place_test_program(node_.path(name), contents);
    } else {
      write_file(node_.path(name), contents);
    }
  }
  std::vector<std::string> command = {"/S"};
  command.insert(command.end(), args.begin(), args.end());
  started_ = static_cast<std::uint32_t>(std::time(nullptr));
  run_result result = run_tolvar(node_.root(), command, extra_env);
  ended_ = static_cast<std::uint32_t>(std::time(nullptr));
  return result;
}

std::string send_run::expected_packets(test_packet expected, const std::string& packet_file) const {
  std::string written = read_file(packet_file);
  // A file too short to hold a header has no time to take over, so the expected packet gets time 0
  // and the caller still has bytes to compare.
  if (written.size() < NET_HEADER_SIZE) return expected.sent_time(0).bytes();
  // Only the header at the very start of the file is read.
  std::uint32_t sent_time = get_net_header(written).sent_time;
  EXPECT_GE(sent_time, started_);
  EXPECT_LE(sent_time, ended_);
  return expected.sent_time(sent_time).bytes();
}

}  // namespace tolvar::testing
