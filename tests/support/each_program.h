#pragma once
// The tests of files changed during a run, run twice: with the built program
// and with the one that has the coarse rule for file times forced
// (coarse_times_tolvar.cc), since both rules must see each change. A suite
// derives its fixture from received_by_each_program and instantiates it as
//
//   INSTANTIATE_TEST_SUITE_P(Programs, Suite, the_program_and_the_coarse_times_program(),
//                            program_name);
//
// which names its cases .../Program and .../CoarseTimes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/node_dir.h"
#include "support/receive_fixture.h"
#include "support/run_program.h"

namespace tolvar::testing::inbound {

// Which program a case runs: a function, since the programs' paths are only
// known once the tests run.
using program_choice = const std::string* (*)();

// A node that receives its inbound files with the program of the case.
class received_by_each_program : public ::testing::TestWithParam<program_choice> {
 protected:
  node_dir node;

  const std::string& program() const { return *GetParam()(); }

  run_result receive(std::string_view inbound) const {
    return inbound::receive(node, inbound, ".0", program());
  }
};

inline auto the_program_and_the_coarse_times_program() {
  return ::testing::Values(
      +[] { return &built_tolvar(); }, +[] { return &coarse_times_tolvar(); });
}

inline std::string program_name(const ::testing::TestParamInfo<program_choice>& info) {
  return info.index == 0 ? "Program" : "CoarseTimes";
}

}  // namespace tolvar::testing::inbound
