/*
 * Runs the tolvar-dump program on files written byte by byte and compares its text listing and its
 * JSON lines with what those bytes hold. The packet tests cover both layouts, with node lists for
 * outbound files and without for inbound ones; the --records tests cover game inbound files, where
 * a decimal length and CR LF precede the data. Offsets in the expected output follow from the
 * sizes: 24 bytes of network header, 2 for each listed node, then a body of 20 bytes plus the
 * text. Damage must give status 1, and json_bytes turns JSON strings back into bytes for
 * comparison.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "packets/packet_format.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_packet.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::run_in;
using testing::test_packet;
using testing::write_file;

testing::run_result dump(const node_dir& dir, const std::vector<std::string>& args) {
  // The node's root is the current folder, so a relative name such as net/P1.NET is found and
  // comes back in the output just as it was passed.
  return run_in(dir.root(), TOLVAR_DUMP_BINARY, args);
}

// A packet for CHESS/BOARD.
test_packet chess(std::uint16_t to, std::uint16_t from) {
  return test_packet().to_node(to).from_node(from).game_id("CHESS").game_type("BOARD");
}

TEST(TolvarDump, ShowsEveryFieldOfAnOutboundFileWithItsNodeLists) {
  node_dir dir;
  // The header's 24 bytes, 4 for two node numbers and a body of 20 + 6 make 54, the offset of the
  // second packet. body_length is 26: the node list is not counted in it.
  std::string bytes = chess(0, 1).node_list({2, 3}).encode_key(7).text("e4\r\ne5").bytes() +
                      chess(1, 2).request(REQ_ASK).bytes();
  write_file(dir.packets_path(), bytes);
  auto run = dump(dir, {"net/P1.NET"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(run.out,
            "net/P1.NET @0 packet\n"
            "  to_node       0\n"
            "  to_user       0\n"
            "  from_node     1\n"
            "  from_user     0\n"
            "  message_type  27\n"
            "  minor_type    1\n"
            "  list_count    2\n"
            "  sent_time     1700000000 (2023-11-14 22:13:20 UTC)\n"
            "  body_length   26\n"
            "  reserved      0\n"
            "  node_list     2 3\n"
            "  game_id       \"CHESS\"\n"
            "  game_type     \"BOARD\"\n"
            "  encode_key    7\n"
            "  request       0 REQ_NONE (game data)\n"
            "  text          6 bytes \"e4\\r\\ne5\"\n"
            "net/P1.NET @54 packet\n"
            "  to_node       1\n"
            "  to_user       0\n"
            "  from_node     2\n"
            "  from_user     0\n"
            "  message_type  27\n"
            "  minor_type    1\n"
            "  list_count    0\n"
            "  sent_time     1700000000 (2023-11-14 22:13:20 UTC)\n"
            "  body_length   20\n"
            "  reserved      0\n"
            "  node_list     (none)\n"
            "  game_id       \"CHESS\"\n"
            "  game_type     \"BOARD\"\n"
            "  encode_key    0\n"
            "  request       1 REQ_ASK (join request)\n"
            "  text          0 bytes \"\"\n"
            "net/P1.NET: 2 packets, no problems\n");
  EXPECT_EQ(read_file(dir.packets_path()), bytes);
}

// A packet's names are shown as the program shows them in its log: no
// byte of a remote node reaches the terminal as a control byte.
TEST(TolvarDump, ShowsControlBytesOfANameEscaped) {
  node_dir dir;
  // The ID's 7 bytes and a NUL fill its 8-byte field. The listing escapes the backslash as well,
  // so a name that spells out \x0D cannot be mistaken for one that holds a CR.
  write_file(dir.path("IN.PKT"),
             test_packet().game_id("\r\n#Tolv").game_type("\x1b[2Ja\\").bytes());
  auto run = dump(dir, {"IN.PKT"});
  EXPECT_NE(run.out.find("  game_id       \"\\x0D\\x0A#Tolv\"\n"
                         "  game_type     \"\\x1B[2Ja\\x5C\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  auto json = dump(dir, {"--json", "IN.PKT"});
  EXPECT_NE(json.out.find("\"game_id\":\"\\r\\n#Tolv\""), std::string::npos) << json.out;
}

TEST(TolvarDump, ReadsOtherFilesAsInboundFilesWithoutNodeLists) {
  node_dir dir;
  // The same bytes as an outbound broadcast would put a node list here; an
  // inbound file has none, so list_count is shown but not followed.
  std::string bytes = chess(3, 1)
                          .game_id("chess")
                          .game_type("board")
                          .request(9)
                          .text(std::string(50, 'x'))
                          .bytes() +
                      chess(1, 3).request(REQ_FAILED).bytes();
  write_file(dir.path("IN.PKT"), bytes);
  // With --preview the object has a preview of up to 40 bytes in place of the text, while
  // text_length stays 50. The second packet begins at 24 + 70 = 94.
  auto run = dump(dir, {"--json", "--preview", "40", "IN.PKT"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_EQ(
      run.out,
      "{\"file\":\"IN.PKT\",\"offset\":0,\"kind\":\"packet\",\"to_node\":3,\"to_user\":0,"
      "\"from_node\":1,\"from_user\":0,\"message_type\":27,\"minor_type\":1,\"list_count\":0,"
      "\"sent_time\":1700000000,\"sent_date\":\"2023-11-14 22:13:20 UTC\",\"body_length\":70,"
      "\"reserved\":0,\"game_id\":\"chess\",\"game_type\":\"board\",\"encode_key\":0,"
      "\"request\":9,\"request_name\":null,\"text_length\":50,"
      "\"preview\":\"" +
          std::string(40, 'x') +
          "\"}\n"
          "{\"file\":\"IN.PKT\",\"offset\":94,\"kind\":\"packet\",\"to_node\":1,\"to_user\":0,"
          "\"from_node\":3,\"from_user\":0,\"message_type\":27,\"minor_type\":1,\"list_count\":0,"
          "\"sent_time\":1700000000,\"sent_date\":\"2023-11-14 22:13:20 UTC\",\"body_length\":20,"
          "\"reserved\":0,\"game_id\":\"CHESS\",\"game_type\":\"BOARD\",\"encode_key\":0,"
          "\"request\":3,\"request_name\":\"REQ_FAILED\",\"text_length\":0,\"preview\":\"\"}\n");
  // Without --preview the listing still cuts at 40 bytes and marks the cut with dots. Request 9
  // has no name, so JSON gives null and the listing the bare number, read as game data.
  auto text = dump(dir, {"IN.PKT"});
  EXPECT_NE(text.out.find("  request       9 (game data)\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  text          50 bytes \"" + std::string(40, 'x') + "...\"\n"),
            std::string::npos);
  EXPECT_EQ(text.out.find("node_list"), std::string::npos);
}

TEST(TolvarDump, ReportsEachKindOfDamageWithItsOffset) {
  const std::string good = chess(2, 1).text("abc").bytes();  // 47 bytes
  // Eight letters fill the field and leave no room for a NUL. The report must point to 24, where
  // the field begins, and not to 0, where its packet does.
  name_field unterminated;
  unterminated.fill('A');
  struct damage_case {
    std::string name;
    std::string bytes;
    std::string problem;  // the line of the text listing
    std::string json;     // the same problem for scripts
  };
  // A sound packet in front puts the damage at 47, so an offset counted from the damaged packet
  // itself would show. The cut at 45 leaves the 44 bytes before the text and 1 of its 3 bytes; the
  // cut at 10 falls inside the network header.
  const std::vector<damage_case> cases = {
      {"text cut short", good + good.substr(0, 45),
       "IN.PKT @47 problem: text runs past the end of the file",
       "{\"file\":\"IN.PKT\",\"offset\":47,\"kind\":\"problem\",\"problem\":\"text runs past the "
       "end of the file\"}"},
      {"header cut short", good + good.substr(0, 10),
       "IN.PKT @47 problem: network header runs past the end of the file",
       "\"offset\":47,\"kind\":\"problem\",\"problem\":\"network header runs past the end of the "
       "file\"}"},
      {"body_length below 20", good + chess(2, 1).text("abc").body_length(19).bytes(),
       "IN.PKT @47 problem: body_length is below 20", "\"offset\":47,\"kind\":\"problem\""},
      {"game ID without NUL", chess(2, 1).game_id_field(unterminated).text("abc").bytes() + good,
       "IN.PKT @24 problem: game_id holds no NUL within its 8 bytes",
       "\"offset\":24,\"kind\":\"problem\",\"problem\":\"game_id holds no NUL within its 8 "
       "bytes\"}"},
      {"reply with a body", chess(2, 1).request(REQ_ACCEPTED).text("abc").bytes(),
       "IN.PKT @0 problem: a join request or reply with body_length 23",
       "\"offset\":0,\"kind\":\"problem\""},
  };
  for (const damage_case& damaged : cases) {
    SCOPED_TRACE(damaged.name);
    node_dir dir;
    write_file(dir.path("IN.PKT"), damaged.bytes);
    auto text = dump(dir, {"IN.PKT"});
    EXPECT_EQ(text.exit_status, 1);
    EXPECT_NE(text.out.find(damaged.problem), std::string::npos) << text.out;
    // The line feed right after the word tells this summary from one that ends in "no problems".
    EXPECT_NE(text.out.find("problem\n"), std::string::npos) << "summary counts it: " << text.out;
    auto json = dump(dir, {"--json", "IN.PKT"});
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_NE(json.out.find(damaged.json), std::string::npos) << json.out;
    EXPECT_EQ(read_file(dir.path("IN.PKT")), damaged.bytes);
  }
}

TEST(TolvarDump, ListsTheRecordsOfAGameInboundFile) {
  node_dir dir;
  // The length 16 is given because the data holds a NUL, at which the bare literal would end.
  // Records follow each other with nothing between them: 3 + 3 bytes, 3 + 0, then 3 + 4, so they
  // begin at 0, 6 and 9. The CR LF at the end is counted by the length 4 and belongs to the data.
  write_file(dir.games_dir() + "chess.in", std::string("3\r\nabc0\r\n4\r\na\0\r\n", 16));
  auto text = dump(dir, {"--records", "games/chess.in"});
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_EQ(text.out,
            "games/chess.in @0 record\n"
            "  data          3 bytes \"abc\"\n"
            "games/chess.in @6 record\n"
            "  data          0 bytes \"\"\n"
            "games/chess.in @9 record\n"
            "  data          4 bytes \"a\\x00\\r\\n\"\n"
            "games/chess.in: 3 records, no problems\n");
  auto json = dump(dir, {"--records", "--json", "games/chess.in"});
  EXPECT_EQ(json.out,
            "{\"file\":\"games/"
            "chess.in\",\"offset\":0,\"kind\":\"record\",\"length\":3,\"data\":\"abc\"}\n"
            "{\"file\":\"games/"
            "chess.in\",\"offset\":6,\"kind\":\"record\",\"length\":0,\"data\":\"\"}\n"
            "{\"file\":\"games/chess.in\",\"offset\":9,\"kind\":\"record\",\"length\":4,"
            "\"data\":\"a\\u0000\\r\\n\"}\n");
}

TEST(TolvarDump, ReportsDamagedRecordsAndStopsThere) {
  // In the first three cases a whole record of 6 bytes precedes the damage, hence @6. The first
  // promises 5 bytes and has 2. A record's end is known from its length alone, so after a bad one
  // there is no next start to go on from.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3\r\nabc5\r\nab", "@6 problem: data of 5 bytes runs past the end of the file"},
      {"3\r\nabc12", "@6 problem: length has no CR LF before the end of the file"},
      {"3\r\nabcx\r\n", "@6 problem: length is not a decimal number from 0 to 32767"},
      {"-1\r\n", "@0 problem: length is not a decimal number from 0 to 32767"},
  };
  for (const auto& [bytes, problem] : cases) {
    SCOPED_TRACE(problem);
    node_dir dir;
    write_file(dir.path("game.in"), bytes);
    auto text = dump(dir, {"--records", "game.in"});
    EXPECT_EQ(text.exit_status, 1);
    EXPECT_NE(text.out.find("game.in " + problem + "\n"), std::string::npos) << text.out;
    auto json = dump(dir, {"--json", "--records", "game.in"});
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_NE(json.out.find("\"kind\":\"problem\""), std::string::npos) << json.out;
  }
}

// The bytes a JSON string of the dump stands for: each character one byte.
std::string json_bytes(const std::string& json, std::size_t at) {
  std::string bytes;
  // at must be the index of the opening quote, and a closing quote must follow, since nothing else
  // ends the loop.
  for (++at; json[at] != '"'; ++at) {
    if (json[at] != '\\') {
      bytes += json[at];
      continue;
    }
    char escaped = json[++at];
    if (escaped == 'u') {
      bytes += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
      at += 4;
    } else {
      bytes += escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
    }
  }
  return bytes;
}

TEST(TolvarDump, JsonCarriesTheWholeDataSoThatItReadsBackToTheSameBytes) {
  node_dir dir;
  std::string text;
  // The 255 values, taken twice, make the text_length of 510 expected below.
  for (int c = 1; c < 256; ++c) text += static_cast<char>(c);
  text += text;
  write_file(dir.path("IN.PKT"), chess(3, 1).text(text).bytes());
  auto run = dump(dir, {"--json", "IN.PKT"});
  EXPECT_EQ(run.exit_status, 0) << run.out;
  std::size_t at = run.out.find("\"text\":");
  ASSERT_NE(at, std::string::npos) << run.out;
  // The search string has 7 characters, so at + 7 is the opening quote. Its colon keeps it from
  // matching text_length.
  EXPECT_EQ(json_bytes(run.out, at + 7), text);
  EXPECT_NE(run.out.find("\"text_length\":510,"), std::string::npos);

  write_file(dir.path("game.in"), "3\r\n\x01\"\\");
  auto record = dump(dir, {"--json", "--records", "game.in"});
  at = record.out.find("\"data\":");
  ASSERT_NE(at, std::string::npos) << record.out;
  EXPECT_EQ(json_bytes(record.out, at + 7), "\x01\"\\");
  // The length stays that of the whole data, 3, though the preview shows 1 byte.
  auto short_form = dump(dir, {"--json", "--records", "--preview", "1", "game.in"});
  EXPECT_NE(short_form.out.find("\"length\":3,\"preview\":\"\\u0001\"}"), std::string::npos)
      << short_form.out;
}

// What a script reads: Python's json module, and the "surrogateescape"
// error handler that maps \udc80..\udcff back to the bytes they stand for.
TEST(TolvarDump, JsonReadBackByPythonGivesTheExactBytesOfAnyText) {
  const char* const PYTHON = "/usr/bin/python3";
  if (!testing::can_run(PYTHON)) GTEST_SKIP() << "no " << PYTHON;
  node_dir dir;
  std::string text =
      "caf\xc3\xa9 \xf0\x9f\x8e\xb2 \xed\xa0\x80 \xc3";  // UTF-8, a surrogate, a cut one
  // The first byte added here is 0, which leaves the 0xc3 before it without its second byte. All
  // 256 values follow, NUL included, so valid and invalid UTF-8 stand side by side.
  for (int c = 0; c < 256; ++c) text += static_cast<char>(c);
  write_file(dir.path("IN.PKT"), chess(3, 1).text(text).bytes());
  auto run = dump(dir, {"--json", "IN.PKT"});
  ASSERT_EQ(run.exit_status, 0) << run.out;
  write_file(dir.path("dump.json"), run.out);
  // Opening the dump as strict UTF-8 makes Python fail on a raw invalid byte, so those must arrive
  // as escapes. Writing to sys.stdout.buffer puts the bytes out without a second encoding.
  auto read_back =
      run_in(dir.root(), PYTHON,
             {"-c",
              "import json, sys\n"
              "for line in open('dump.json', encoding='utf-8', errors='strict'):\n"
              "    o = json.loads(line)\n"
              "    if 'text' in o:\n"
              "        sys.stdout.buffer.write(o['text'].encode('utf-8', 'surrogateescape'))\n"});
  ASSERT_EQ(read_back.exit_status, 0) << read_back.err;
  EXPECT_EQ(read_back.out, text);
}

TEST(TolvarDump, TellsAGameInboundFileAndAnOutboundFileByWhatTheyHold) {
  node_dir dir;
  write_file(dir.path("CHESS.IN"), "5\r\ne2-e4");
  // No option says how to read the file, so the dump must first state its guess, the ground for it
  // and the options that override it.
  auto records = dump(dir, {"CHESS.IN"});
  EXPECT_EQ(records.exit_status, 0) << records.out;
  EXPECT_EQ(records.out,
            "CHESS.IN: read as a game inbound file (--records): its first line is a decimal "
            "length and CR LF; --inbound or --outbound reads it as packets\n"
            "CHESS.IN @0 record\n"
            "  data          5 bytes \"e2-e4\"\n"
            "CHESS.IN: 1 record, no problems\n");

  // A P1.NET copied away under another name: with its node lists the
  // lengths add up, without them they do not.
  std::string outbound =
      chess(0, 1).node_list({2, 3}).text("e4").bytes() + chess(2, 1).request(REQ_ASK).bytes();
  // With the list the first packet takes 24 + 4 + 22 = 50 bytes and the second 44, which is the
  // whole file. Without it the first would end at 46, and the next header would be read 4 bytes
  // too early.
  write_file(dir.path("saved.pkt"), outbound);
  auto guessed = dump(dir, {"saved.pkt"});
  EXPECT_EQ(guessed.exit_status, 0) << guessed.out;
  EXPECT_EQ(guessed.out.substr(0, guessed.out.find('\n')),
            "saved.pkt: read as an outbound packet file (P1.NET's layout, a node list after the "
            "network header of each broadcast): its node lists add up to the file's length, and "
            "without them the lengths do not; --inbound reads it the other way");
  EXPECT_NE(guessed.out.find("  node_list     2 3\n"), std::string::npos) << guessed.out;
  EXPECT_NE(guessed.out.find("saved.pkt: 2 packets, no problems\n"), std::string::npos);
  auto json = dump(dir, {"--json", "saved.pkt"});
  // rfind with position 0 tests for a prefix: in JSON the guess is an object of its own ahead of
  // the packets.
  EXPECT_EQ(json.out.rfind("{\"file\":\"saved.pkt\",\"offset\":0,\"kind\":\"reading\",", 0), 0u)
      << json.out;
  // Forced, the file is read as asked and its damage shown.
  EXPECT_EQ(dump(dir, {"--inbound", "saved.pkt"}).exit_status, 1);
}

TEST(TolvarDump, UsageMistakesAndUnreadableFiles) {
  node_dir dir;
  // Status 2 is for a call that cannot be followed; a file that cannot be read gives 1, as damage
  // does, and is named on the error output.
  EXPECT_EQ(dump(dir, {}).exit_status, 2);
  EXPECT_EQ(dump(dir, {"--bogus", "x"}).exit_status, 2);
  auto missing = dump(dir, {"no-such-file"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("cannot read no-such-file"), std::string::npos);
}

}  // namespace
}  // namespace tolvar
