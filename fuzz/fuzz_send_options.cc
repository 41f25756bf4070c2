// Arbitrary send-mode command lines: the input is split at LF and NUL bytes
// into the arguments after "/S". What the parse returns is checked against
// a plain reading of the same arguments: the option bits, the fields, which
// arguments end the run, and that no field overflows.
//
// A "/F" argument's path is replaced by one of a few prepared text files,
// chosen by the byte after the letter: the fuzzer explores the command line,
// not the machine's file system.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/numbers.h"
#include "frame/run_end.h"
#include "fuzz/harness.h"
#include "packets/packet_format.h"
#include "send/send_options.h"
#include "support/files.h"

namespace {

using namespace tolvar;
using namespace tolvar::fuzz;
using namespace tolvar::testing;

// The exists flag alone decides whether the file is written and whether a "/F" naming it should
// succeed; "empty" and "missing" both have no bytes and differ only there.
struct prepared_text {
  const char* name;
  std::string bytes;  // empty name: no such file
  bool exists;
};

// The contents lie at and just past TEXT_LIMIT, and one holds a NUL, given with an explicit length
// so that the bytes after it are kept. The list is static because text_of returns pointers into
// it.
const std::vector<prepared_text>& prepared_texts() {
  static const std::vector<prepared_text> texts = {
      {"empty", "", true},
      {"short", "hello\r\n", true},
      {"limit", std::string(TEXT_LIMIT, 'x'), true},
      {"over", std::string(TEXT_LIMIT + 1, 'x'), true},
      {"nul", std::string("ab\0cd", 5), true},
      {"missing", "", false},
  };
  return texts;
}

void lay_out_texts() {
  for (const prepared_text& text : prepared_texts()) {
    if (text.exists) write_file(node().path(std::string("data/") + text.name), text.bytes);
  }
}

// Each LF or NUL closes an argument, even an empty one: "/T5\n\n.2" gives "/T5", "" and ".2", and
// a separator at the end leaves one more empty argument. Empty input adds no argument at all.
std::vector<std::string> split_arguments(std::string_view input) {
  std::vector<std::string> args = {"tolvar", "/S"};
  std::string current;
  for (char c : input) {
    if (c == '\n' || c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!input.empty()) args.push_back(current);
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '/' || arg[1] != 'F') continue;
    // The byte is taken modulo the six texts: 'A' is 65, and 65 % 6 is 5, the missing file. A bare
    // "/F" counts as 0, the empty file.
    unsigned choice = arg.size() > 2 ? static_cast<unsigned char>(arg[2]) : 0;
    const prepared_text& text = prepared_texts()[choice % prepared_texts().size()];
    arg = "/F" + node().path(std::string("data/") + text.name);
  }
  return args;
}

// What the arguments say, read the plain way.
struct expectation {
  bool fatal = false;
  std::uint16_t bits = 0;
  std::uint16_t to_node = 0, minor_type = 0, encode_key = 0, request = REQ_NONE;
  std::string game_id, game_type;
  std::string text;
};

// Null means the path is none of the prepared ones; split_arguments has rewritten every "/F"
// argument, so expect should always find its text here.
const prepared_text* text_of(const std::string& path) {
  for (const prepared_text& text : prepared_texts()) {
    if (path == node().path(std::string("data/") + text.name)) return &text;
  }
  return nullptr;
}

// Reads left to right and stops at the first argument that ends the run. Bits are toggled, not
// set, so an option given twice clears its bit again while its field keeps the later value: "/IA"
// then "/IB" leaves OPT_GAME_ID clear and the game ID "B".
expectation expect(const std::vector<std::string>& args) {
  expectation e;
  for (std::size_t i = 2; i < args.size() && !e.fatal; ++i) {
    std::string_view arg = args[i];
    if (arg.empty()) continue;
    if (arg[0] == '.') {
      // The number is judged as a signed 16-bit value, so 40000 becomes -25536 and ends the run.
      if (static_cast<std::int16_t>(read_number(arg.substr(1))) < 0) e.fatal = true;
      e.bits ^= OPT_NET;
      continue;
    }
    if (arg[0] != '/') {
      e.fatal = true;  // a word that is no option
      continue;
    }
    char letter = arg.size() > 1 ? arg[1] : '\0';
    // A lone "/" has no letter; the NUL that stands for it falls to the default case and ends the
    // run.
    std::string value(arg.substr(arg.size() > 1 ? 2 : 1));
    auto number = [&](std::uint16_t& field, std::uint16_t bit) {
      // Zero is stored but leaves the bit alone: "/T5" then "/T0" gives node 0 with OPT_TO_NODE
      // still set.
      field = read_number(value);
      if (field != 0) e.bits ^= bit;
    };
    // Unlike a number, a name toggles its bit even when it is empty.
    auto name = [&](std::string& field, std::uint16_t bit) {
      if (value.size() > NAME_MAX_LENGTH) e.fatal = true;
      field = value;
      e.bits ^= bit;
    };
    switch (letter) {
      case 'T':
        number(e.to_node, OPT_TO_NODE);
        break;
      case 'M':
        number(e.minor_type, OPT_MINOR_TYPE);
        break;
      case 'C':
        number(e.encode_key, OPT_ENCODE_KEY);
        break;
      case 'I':
        name(e.game_id, OPT_GAME_ID);
        break;
      case 'Y':
        name(e.game_type, OPT_GAME_TYPE);
        break;
      case 'R':
        e.request = REQ_ASK;
        e.bits ^= OPT_AUTO_REQ;
        break;
      case 'F': {
        const prepared_text* text = text_of(value);
        if (text == nullptr || !text->exists) e.fatal = true;  // a file that cannot be read
        // The text ends at its first NUL, so "ab\0cd" counts as "ab"; the limit is applied to what
        // is left after that cut.
        e.text = text ? text->bytes.substr(0, text->bytes.find('\0')) : "";
        if (e.text.size() > TEXT_LIMIT) e.fatal = true;
        e.bits ^= OPT_TEXT_FILE;
        break;
      }
      default:
        e.fatal = true;
    }
  }
  // This goes by the bit, not the field: "/M5" then "/M7" toggles the bit off again, and the 7
  // gives way to 1.
  if (!(e.bits & OPT_MINOR_TYPE)) e.minor_type = 1;
  return e;
}

// Runs only after a parse that returned, since a run that ended leaves no promise about the
// record. Fields no argument named are compared too, against the defaults in expectation.
void check_record(const expectation& e, std::uint16_t bits, const outbound_record& record) {
  if (bits != e.bits) violated("option bits differ from the arguments");
  const net_header& net = record.net_header;
  if (net.to_node != e.to_node || net.minor_type != e.minor_type) violated("a number option lost");
  if (record.game_header.encode_key != e.encode_key) violated("the encode key differs");
  if (record.game_header.request != e.request) violated("the request differs");
  if (net.message_type != GAME_MESSAGE_TYPE) violated("the message type changed");
  if (net.from_node != scratch_node::NODE || net.from_user != 0) violated("no network selected");
  if (record.network_dir != node().net_dir()) violated("the wrong network directory");
  if (field_string(record.game_header.game_id) != e.game_id) violated("the game ID differs");
  if (field_string(record.game_header.game_type) != e.game_type) violated("the game type differs");
  if (text_length(record.text) != e.text.size()) violated("the text length differs");
  // Compares only as many bytes as are expected; the length check before it catches a text that is
  // too long or too short.
  if (record.text && record.text->compare(0, e.text.size(), e.text) != 0)
    violated("the text differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  node().reset();
  lay_out_texts();
  std::vector<std::string> args =
      split_arguments(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string outside = node().outside_snapshot();
  std::string log_before = read_file(node().log_path());

  expectation expected = expect(args);
  outbound_record record;
  // Set before the parse so that check_record can tell whether the parse left it alone.
  record.net_header.message_type = GAME_MESSAGE_TYPE;
  bool ended = false;
  std::uint16_t bits = 0;
  try {
    bits = parse_send_options(args, record);
  } catch (const run_ended&) {
    ended = true;
  }
  // Both directions count: a parse that ends the run on good arguments is as wrong as one that
  // accepts bad ones.
  if (ended != expected.fatal) {
    violated(ended ? "a well-formed command line ended the run" : "a bad command line was taken");
  }
  if (!ended) check_record(expected, bits, record);
  check_log(log_before, ended, "");
  check_outside_untouched(outside);
  return 0;
}
