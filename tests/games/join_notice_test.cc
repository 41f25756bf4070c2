/*
 * Checks that a notice of a node and net number survives writing and reading, and that other texts
 * are refused.
 */
#include "games/join_notice.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

TEST(JoinNotice, ReadsBackEveryNoticeItWrites) {
  // 32767 and 32768 lie on either side of a 16-bit sign bit.
  for (std::uint16_t node : {0, 1, 20, 32767, 32768, 40000, 65535}) {
    for (std::int16_t net : {0, 1, 32767}) {
      std::string text = join_notice_text(node, net);
      std::optional<join_notice> read = read_join_notice(text);
      ASSERT_TRUE(read) << text;
      EXPECT_EQ(read->node, node);
      EXPECT_EQ(read->net_number, net);
    }
  }
  EXPECT_EQ(join_notice_text(40000, 1), "Added: 40000-1\r\n");
  EXPECT_EQ(join_notice_text(65535, 0), "Added: 65535-0\r\n");
}

TEST(JoinNotice, ANoticeWrittenWithTheSignedFormReadsAsTheSameNode) {
  // A negative number stands for the node 65536 higher: -25536 + 65536 = 40000, and -1 gives
  // 65535.
  for (const auto& [text, node] :
       {std::pair{"Added: -25536-1\r\n", 40000}, std::pair{"Added: -1-1\r\n", 65535},
        std::pair{"Added: -32768-1\r\n", 32768}}) {
    std::optional<join_notice> read = read_join_notice(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->node, node) << text;
  }
}

TEST(JoinNotice, OtherRecordsAreNoNotice) {
  // Among these are the first numbers past the ranges, 65536 and -32769 for the node and 32768 for
  // the net, and spellings such as 05 and -0.
  for (const char* data :
       {"Added: 5-0", "Added: 5-0\r\nmore", "added: 5-0\r\n", "Added:5-0\r\n", "Added: 5\r\n",
        "Added: 05-0\r\n", "Added: -0-0\r\n", "Added: +5-0\r\n", "Added: 65536-0\r\n",
        "Added: -32769-0\r\n", "Added: 5-32768\r\n", "Added: 5-0\n", "e2e4", ""}) {
    EXPECT_FALSE(read_join_notice(data)) << data;
  }
}

}  // namespace
}  // namespace tolvar
