/*
 * Checks how begins_like_game_records judges a text by its first line.
 */
#include "games/game_records.h"

#include <gtest/gtest.h>

namespace tolvar {
namespace {

TEST(GameRecords, AFileBeginsLikeRecordsWhenItsFirstLineIsALengthAndCrLf) {
  EXPECT_TRUE(begins_like_game_records("0\r\n"));
  // The largest length taken is 32767, and four bytes of data are enough here: the length is not
  // held against what follows it.
  EXPECT_TRUE(begins_like_game_records("32767\r\nrest"));
  EXPECT_TRUE(begins_like_game_records(format_record("e2-e4")));
  EXPECT_FALSE(begins_like_game_records(""));
  EXPECT_FALSE(begins_like_game_records("\r\n"));
  EXPECT_FALSE(begins_like_game_records("32768\r\n"));
  EXPECT_FALSE(begins_like_game_records("123456\r\n"));
  EXPECT_FALSE(begins_like_game_records("12\n"));
  EXPECT_FALSE(begins_like_game_records("1a\r\n"));
  EXPECT_FALSE(begins_like_game_records(std::string("\x05\x00\x01\x00", 4)));
}

}  // namespace
}  // namespace tolvar
