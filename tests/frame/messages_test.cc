/*
 * Checks the message tables against what the writers put out, the program's limits, the sources
 * and the manual page. Loops over CODED_MESSAGES and PLAIN_MESSAGES mean that a new entry is
 * tested without a change here. For the writers, numbered_fills makes one text for each
 * placeholder, expected_fill builds the line those texts should give, and MessageWriter::run
 * collects what was really written. The tests on the sources and the manual page read files under
 * TOLVAR_SOURCE_DIR, so they need the source tree when they run.
 */
#include "frame/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/locks.h"
#include "frame/run_end.h"
#include "games/game_records.h"
#include "packets/packet_format.h"
#include "support/captured_stream.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::scoped_cwd;

// "F1", "F2", ...: one fill-in for each placeholder of `text`.
std::vector<fill_in> numbered_fills(std::string_view text) {
  // The count starts at 1 as it does in expected_fill; the two must stay in step, because their
  // results are compared.
  std::vector<fill_in> fills;
  for (std::size_t i = 1; i <= placeholder_count(text); ++i)
    fills.emplace_back("F" + std::to_string(i));
  return fills;
}

// The text as the table gives it, each placeholder replaced by its number.
std::string expected_fill(std::string_view text) {
  std::string out;
  int next = 1;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '<') {
      out += text[at];
      continue;
    }
    out += "F" + std::to_string(next++);
    // Goes to the closing '>', which the loop's ++at then steps over, so "<a> of <b>" becomes "F1
    // of F2". Each '<' needs a '>' after it: without one, the position would be npos and wrap
    // round to 0.
    at = text.find('>', at);
  }
  return out;
}

TEST(CodedMessages, EachCodeStandsOnceWithAWellFormedText) {
  std::set<std::string_view> codes;
  for (const coded_message& entry : CODED_MESSAGES) {
    SCOPED_TRACE(entry.code);
    EXPECT_EQ(entry.code.size(), 3u);
    EXPECT_TRUE(codes.insert(entry.code).second) << "twice in the table";
    // The comparison is by address, so the lookup has to return the table's own entry and not
    // merely an equal one.
    EXPECT_EQ(find_coded_message(entry.code), &entry);
    EXPECT_EQ(entry.text.find_first_of("\r\n"), std::string_view::npos);
    // Every placeholder is one word in angle brackets.
    for (std::size_t at = entry.text.find('<'); at != std::string_view::npos;
         at = entry.text.find('<', at + 1)) {
      std::size_t close = entry.text.find('>', at);
      ASSERT_NE(close, std::string_view::npos);
      // expected_fill relies on this, since it takes everything up to the next '>' as one
      // placeholder.
      EXPECT_EQ(entry.text.substr(at + 1, close - at - 1).find_first_of("< "),
                std::string_view::npos);
    }
  }
  EXPECT_EQ(find_coded_message("XYZ"), nullptr);
}

class MessageWriter : public ::testing::Test {
 protected:
  node_dir node;
  // Initialised from node.root(), so it has to be declared after node; it is also destroyed before
  // it.
  scoped_cwd in_node{node.root()};

  struct written {
    std::string shown, errors;
    bool ended = false;
  };
  template <typename F>
  written run(F write) {
    written got;
    testing::capture(testing::standard_stream::output);
    testing::capture(testing::standard_stream::errors);
    try {
      write();
    } catch (const run_ended& end) {
      got.ended = true;
      EXPECT_EQ(end.exit_status(), 1);
    }
    got.errors = testing::captured(testing::standard_stream::errors);
    got.shown = testing::captured(testing::standard_stream::output);
    return got;
  }
};

TEST_F(MessageWriter, EveryCodedMessageIsLoggedWithItsPrefixTextLineEndAndFate) {
  std::string expected_log;
  for (const coded_message& entry : CODED_MESSAGES) {
    SCOPED_TRACE(entry.code);
    std::vector<fill_in> fills = numbered_fills(entry.text);
    std::string line = "Tolvarix Error(" + std::string(entry.code) +
                       "): " + expected_fill(entry.text) + (entry.ends_line ? "\r\n" : "");
    for (bool fatal : {false, true}) {
      // Skips the way of writing that the entry's fate rules out. An entry whose fate is neither
      // goes_on nor fatal is written twice, first as a message the run survives and then as one
      // that ends it.
      if (fatal ? entry.fate == message_fate::goes_on : entry.fate == message_fate::fatal) continue;
      written got = run([&] { write_coded(entry.id, fatal, fills.data(), fills.size(), nullptr); });
      std::string lines = line + (fatal ? "Aborted..\r\n" : "");
      EXPECT_EQ(got.shown, lines);
      EXPECT_EQ(got.ended, fatal);
      EXPECT_EQ(got.errors, "");
      expected_log += lines;
      // The log grows over the whole loop, so it is compared with everything written so far; a
      // lost or stray byte shows at the message that caused it.
      EXPECT_EQ(node.log(), expected_log);
    }
  }
}

TEST_F(MessageWriter, FillInsTakeTextsNumbersAndLetters) {
  written got = run([] { log_fatal<message_code::ALN>("Game ID", 'I'); });
  EXPECT_EQ(got.shown,
            "Tolvarix Error(ALN): Game ID (/I) longer than 7 characters!\r\nAborted..\r\n");
  // The arguments fill the placeholders in the order given, here a 64-bit number, an unsigned one,
  // an int and a text.
  got = run([] { log_message<message_code::CUT>(std::uint64_t{7192}, 20000u, 0, "a/P1.NET"); });
  EXPECT_EQ(got.shown,
            "Tolvarix Error(CUT): Cut back an unfinished entry of 7192 of 20000 bytes, left at "
            "offset 0 of 'a/P1.NET' by a run that was killed.\r\n");
  // A fill-in is never read as a placeholder or a format.
  got = run([] { log_message<message_code::UDL>("<path> 100%s %n"); });
  EXPECT_EQ(got.shown, "Tolvarix Error(UDL): Kept in '<path> 100%s %n' for a later run.\r\n");
}

TEST_F(MessageWriter, MessagesWithoutACodeAreLoggedAndShownAsTheTableSays) {
  std::string expected_log;
  for (const plain_text& entry : PLAIN_MESSAGES) {
    SCOPED_TRACE(entry.text);
    std::vector<fill_in> fills = numbered_fills(entry.text);
    written got = run([&] { write_plain(entry.id, fills.data(), fills.size()); });
    std::string line = expected_fill(entry.text) + (entry.ends_line ? "\r\n" : "");
    // An entry that is not shown leaves standard output empty but still has to reach the log, so
    // expected_log grows either way.
    EXPECT_EQ(got.shown, entry.shown ? line : "");
    EXPECT_FALSE(got.ended);
    expected_log += line;
    EXPECT_EQ(node.log(), expected_log);
  }
}

TEST_F(MessageWriter, ADetailGoesToStandardErrorAloneAndTheLoggedBytesStay) {
  const std::string entry = "Tolvarix Error(RPF): Can not find input file.\r\nAborted..\r\n";
  written got = run(
      [] { log_fatal<message_code::RPF>(system_failure("cannot open 'in/PKT0001.NET'", ENOENT)); });
  EXPECT_TRUE(got.ended);
  // The detail line joins the failed operation, the system's text for ENOENT and the message code
  // in brackets.
  EXPECT_EQ(got.errors, "tolvar: cannot open 'in/PKT0001.NET': No such file or directory (RPF)\n");
  EXPECT_EQ(got.shown, entry);
  EXPECT_EQ(node.log(), entry);
  got = run([] { log_message<message_code::LFF>(failure_detail{"cannot read 'x'", ""}); });
  EXPECT_EQ(got.errors, "tolvar: cannot read 'x' (LFF)\n");
}

TEST(CodedMessages, TheLimitsTheTextsNameAreTheProgramsLimits) {
  // The texts hold their limits as written digits, which do not follow the constants. Looking for
  // the constant's decimal form makes a limit changed without its text fail here.
  auto names = [](std::string_view text, std::size_t limit) {
    return text.find(std::to_string(limit)) != std::string_view::npos;
  };
  EXPECT_TRUE(names(message_entry(message_code::LCK).text, LOCK_WAIT_LIMIT_SECONDS));
  EXPECT_TRUE(names(message_entry(message_code::LKW).text, LOCK_WAIT_LIMIT_SECONDS));
  EXPECT_TRUE(names(message_entry(message_code::ALN).text, NAME_MAX_LENGTH));
  EXPECT_TRUE(names(message_entry(message_code::SBL).text, LONGEST_BODY - GAME_HEADER_SIZE));
  EXPECT_TRUE(names(message_entry(message_code::RBL).text, LONGEST_BODY));
  EXPECT_TRUE(names(message_entry(message_code::RTL).text, RECORD_MAX_LENGTH));
}

// The core's sources: the prefix and each coded text stand in the table
// alone, so that no call site writes one of its own.
TEST(CodedMessages, ThePrefixAndEachTextAreWrittenInTheTableAlone) {
  std::string sources;
  for (const char* folder : {"frame", "packets", "games", "send", "receive", "app"}) {
    // The iterator does not go down into subfolders, so only files directly in these folders are
    // searched.
    for (const auto& file :
         std::filesystem::directory_iterator(std::string(TOLVAR_SOURCE_DIR) + "/" + folder)) {
      sources += testing::read_file(file.path().string());
    }
  }
  auto count = [&](std::string_view piece) {
    std::size_t found = 0;
    for (std::size_t at = sources.find(piece); at != std::string::npos;
         at = sources.find(piece, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("\"Tolvarix Error(\""), 1u);
  std::map<std::string_view, std::size_t> lines_of_text;
  // Codes may share a text, which then has to be written once for each entry that uses it.
  for (const coded_message& entry : CODED_MESSAGES) ++lines_of_text[entry.text];
  for (const auto& [text, lines] : lines_of_text) {
    // The quotes are part of the search, so a text must stand in the source as one literal. Split
    // over two adjacent literals, or written with an escape, it would be counted 0 times.
    EXPECT_EQ(count("\"" + std::string(text) + "\""), lines) << text;
    // Nor is the text before its first placeholder written out elsewhere.
    std::string_view start = fixed_start(text);
    // A start as long as the text has no placeholder and was counted above, and one under 8
    // characters could begin unrelated literals. For the rest, two different texts must not share
    // a start, or the count would exceed `lines`.
    if (start.size() >= 8 && start.size() < text.size()) {
      EXPECT_EQ(count("\"" + std::string(start)), lines) << text;
    }
  }
}

// The manual page's table of codes as this table gives it.
std::string manual_table() {
  // Turns a text into troff source: "<path>" becomes "\fIpath\fP", which sets the word in italics,
  // and a backslash becomes "\e" so that it is printed and not read as an escape.
  auto troff = [](std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '<') {
        out += "\\fI";
      } else if (c == '>') {
        out += "\\fP";
      } else if (c == '\\') {
        out += "\\e";
      } else {
        out += c;
      }
    }
    return out;
  };
  std::string table;
  for (bool fatal : {true, false}) {
    // The map sorts by code, so each group is listed alphabetically whatever the order of the
    // table.
    std::map<std::string_view, const coded_message*> sorted;
    for (const coded_message& entry : CODED_MESSAGES) {
      if (entry.fatal() == fatal) sorted[entry.code] = &entry;
    }
    table += fatal ? ".PP\nFatal:\n" : ".PP\nNot fatal:\n";
    bool first = true;
    for (const auto& [code, entry] : sorted) {
      // Only the first entry of a group gives the indent. A later .TP keeps it, but the .PP before
      // each group resets it.
      table += first ? ".TP 6\n" : ".TP\n";
      first = false;
      std::string line = troff(entry->text) + " \\(em " + troff(entry->meaning) + ".\n";
      // A line that begins with a quote or a dot would be taken as a request.
      if (line[0] == '\'' || line[0] == '.') line = "\\&" + line;
      table += ".B " + std::string(code) + "\n" + line;
    }
  }
  return table;
}

TEST(CodedMessages, TheManualPageListsEveryCodeAsTheTableHasIt) {
  std::string page = testing::read_file(std::string(TOLVAR_SOURCE_DIR) + "/docs/tolvar.1");
  // Both markers are troff comments, so they do not show in the printed page. The table is what
  // stands between them, with neither marker line included.
  const std::string begin = ".\\\" codes: begin\n", end = ".\\\" codes: end\n";
  std::size_t from = page.find(begin), to = page.find(end);
  ASSERT_NE(from, std::string::npos) << "docs/tolvar.1 lacks the line " << begin;
  ASSERT_NE(to, std::string::npos) << "docs/tolvar.1 lacks the line " << end;
  from += begin.size();
  std::string expected = manual_table();
  // On a difference the expected table is written to a file, so the page can be brought up to date
  // by pasting and not by hand.
  if (page.substr(from, to - from) != expected) {
    std::string wanted = ::testing::TempDir() + "tolvar-codes.1";
    testing::write_file(wanted, expected);
    ADD_FAILURE() << "docs/tolvar.1's table of codes differs from frame/messages.h; put the lines"
                     " of "
                  << wanted << " between its two marker lines";
  }
}

}  // namespace
}  // namespace tolvar
