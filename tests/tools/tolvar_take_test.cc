/*
 * Runs the built tolvar-take program on inbound files made up here and checks what it prints and
 * what it leaves on disk. Records are laid out with format_record, written to a game's inbound
 * file and taken, either as they stand or as one JSON object to a line. The JSON is turned back
 * into bytes by a decoder of the test's own and compared with the records that went in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/game_records.h"
#include "games/record_taking.h"
#include "support/node_dir.h"
#include "support/run_program.h"

namespace tolvar {
namespace {

using testing::file_exists;
using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::write_file;

// The program starts in the root directory, so tests that mean a real file have to give its
// absolute path.
testing::run_result take(const std::vector<std::string>& args) {
  return run_in("/", TOLVAR_TAKE_BINARY, args);
}

void put_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    // Three bytes are enough, since a code comes from four hex digits and is at most 0xffff. For
    // example, 0x20ac becomes e2 82 ac.
    out += static_cast<char>(0xe0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The bytes of a JSON string as a script decodes them with Python's
// "surrogateescape": \udc80 to \udcff are the bytes 0x80 to 0xff, every other
// escape its character in UTF-8, every other byte itself. Written apart from
// the tool's encoder, so that the two cannot share a fault.
std::string decoded(std::string_view json) {
  std::string out;
  EXPECT_EQ(json.front(), '"');
  for (std::size_t at = 1; at < json.size() - 1; ++at) {
    char c = json[at];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = json[++at];
    if (e == 'u') {
      unsigned code = std::stoul(std::string(json.substr(at + 1, 4)), nullptr, 16);
      // This stops on the last hex digit; the loop's own step then moves past it.
      at += 4;
      if (code >= 0xdc80 && code <= 0xdcff) {
        out += static_cast<char>(code - 0xdc00);
      } else {
        // Characters past U+FFFF must therefore arrive as plain UTF-8: a surrogate pair in the
        // JSON fails the test.
        EXPECT_FALSE(code >= 0xd800 && code <= 0xdfff) << "other surrogate " << code;
        put_utf8(out, code);
      }
      continue;
    }
    // The two strings run in parallel: n is at index 5 in the first, and the line feed at index 5
    // in the second.
    const std::string plain = "\"\\/bfnrt", meant = "\"\\/\b\f\n\r\t";
    std::size_t which = plain.find(e);
    EXPECT_NE(which, std::string::npos) << "escape \\" << e;
    if (which != std::string::npos) out += meant[which];
  }
  EXPECT_EQ(json.back(), '"');
  return out;
}

TEST(TolvarTake, JsonOutputDecodesBackToTheExactBytesOfEveryRecord) {
  // Two records give their length because a plain literal would end at the first NUL (11 bytes) or
  // to pin the size (2 bytes of U+0700 and 6 of text make 8). That text looks like an escape, so
  // its backslash must itself be escaped, or it would decode to the single byte 0x80.
  const std::vector<std::string> records = {
      "",
      "plain text",
      std::string("nul\0inside\0", 11),
      "crlf\r\nlf\ncr\rtab\t\"quote\" \\back\\ /slash \x01\x1f\x7f",
      "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb2 \xf4\x8f\xbf\xbf",  // valid UTF-8
      "\xff\xfe\x80\xbf",                                                  // never valid
      "\xc0\x80 \xe0\x80\xaf \xf0\x80\x80\x80",                            // overlong forms
      "\xed\xa0\x80\xed\xb3\xbf",                                          // surrogates
      "\xf4\x90\x80\x80 \xf5\x80",                                         // past U+10FFFF
      "cut \xe2\x82",                                                      // sequence cut short
      "\xc3",
      std::string("\xdc\x80\\udc80", 8),  // a real U+0700 and the text of an escape
      std::string(32767, '\xa9'),
  };
  node_dir node;
  std::string in = node.games_dir() + "game.in";
  std::string bytes;
  for (const std::string& r : records) bytes += format_record(r);
  write_file(in, bytes);

  auto run = take({"--json", in});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> lines;
  // Only text ended by a line feed counts as a line, so a raw line feed inside the JSON would
  // upset the count checked below.
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string prefix = "{\"length\":" + std::to_string(records[i].size()) + ",\"data\":";
    ASSERT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    ASSERT_EQ(lines[i].back(), '}');
    std::string json = lines[i].substr(prefix.size(), lines[i].size() - prefix.size() - 1);
    EXPECT_EQ(decoded(json), records[i]);
    for (char c : json) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control byte";
  }
  EXPECT_EQ(read_file(in), "");
  EXPECT_FALSE(file_exists(in + TAKING_SUFFIX));
}

TEST(TolvarTake, PrintsRecordsAsTheFileHoldsThemAndKeepChangesNothing) {
  node_dir node;
  std::string in = node.games_dir() + "game.in";
  std::string bytes = format_record("Added: 5-0\r\n") + format_record("e2e4");
  // The last record announces 9 bytes but only 4 follow. Its length line and those 4 make the 7
  // bytes reported under --keep; a real take moves them to the damaged file.
  write_file(in, bytes + "9\r\ntorn");

  auto kept = take({"--keep", in});
  EXPECT_EQ(kept.exit_status, 0) << kept.err;
  EXPECT_EQ(kept.out, bytes);
  EXPECT_NE(kept.err.find("7 bytes"), std::string::npos) << kept.err;
  EXPECT_EQ(read_file(in), bytes + "9\r\ntorn");
  EXPECT_FALSE(file_exists(in + DAMAGED_SUFFIX));

  auto taken = take({in});
  EXPECT_EQ(taken.exit_status, 0) << taken.err;
  EXPECT_EQ(taken.out, bytes);
  EXPECT_EQ(read_file(in), "");
  EXPECT_EQ(read_file(in + DAMAGED_SUFFIX), "9\r\ntorn");
  auto again = take({in});
  EXPECT_EQ(again.exit_status, 0);
  EXPECT_EQ(again.out, "");
}

// The habits every tool shares (help, version, unknown options) are the
// table-driven test's (tool_habits_test.cc); these are tolvar-take's own.
TEST(TolvarTake, RefusesWhatItCannotTake) {
  // Wrong arguments give status 2, a file that cannot be opened gives 1. The message there names
  // the path with .place added, not the inbound file itself.
  struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{}, 2, "", "no GAME-INBOUND-FILE given"},
      {{"a", "b"}, 2, "", "one GAME-INBOUND-FILE at a time"},
      {{"/no/such/folder/game.in"}, 1, "", "cannot open /no/such/folder/game.in.place"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    auto run = take(c.args);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tolvar
