/*
 * Checks that a file's name alone tells which kind of kept file it is, with near misses that must
 * count as none.
 */
#include "receive/undelivered.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvar {
namespace {

TEST(KeptFile, IsToldByItsNameAsTheKeepersNameIt) {
  struct name_case {
    std::string name;
    kept_file expected;
  };
  // The number may be negative and a name must follow its dash: DAMAGED-1-INBOUND.PKT splits into
  // -1 and INBOUND.PKT, while DAMAGED0- has nothing left.
  const name_case cases[] = {
      {undelivered_file_name(0), kept_file::undelivered},
      {undelivered_file_name(-3), kept_file::undelivered},
      {undelivered_file_name(12), kept_file::undelivered},
      {"UNDELIV.PKT", kept_file::none},
      {"UNDELIVx.PKT", kept_file::none},
      {"UNDELIV0.PKT.appending", kept_file::none},
      {"DAMAGED0-IN.PKT", kept_file::damaged_rest},
      {"DAMAGED0-IN.PKT.2", kept_file::damaged_rest},
      {"DAMAGED-1-INBOUND.PKT", kept_file::damaged_rest},
      {"DAMAGED0-IN.PKT.part-4711", kept_file::none},  // still being copied
      {"DAMAGED0-", kept_file::none},
      {"DAMAGEDx-IN.PKT", kept_file::none},
      {"P1.NET", kept_file::none},
  };
  for (const name_case& tried : cases) {
    EXPECT_EQ(kept_file_of(tried.name), tried.expected) << tried.name;
  }
}

}  // namespace
}  // namespace tolvar
