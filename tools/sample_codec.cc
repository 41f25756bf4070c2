// The sample codec pair of the sandbox network: GEN<key>.EXE and GDE<key>.EXE
// in a node's folder are copies of the two programs built from this file.
// Like every codec, each is given the work file's name, reads the work file
// and leaves its output in the same file.
//
// The transform turns every printable ASCII byte (blank to '~', 95 of them)
// 47 places further round that range; the decoder turns it 48 further, which
// brings it back. Other bytes, line ends among them, are left alone, so the
// encoded text holds no NUL and keeps its lines. It hides nothing: it only
// shows that a text went through the codec and came back whole.

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/whole_file.h"
#include "tools/tool_args.h"

namespace {

constexpr int FIRST_PRINTABLE = 0x20;
constexpr int PRINTABLE_COUNT = 95;
#if SAMPLE_CODEC_ENCODES
constexpr int TURN = 47;
#else
constexpr int TURN = PRINTABLE_COUNT - 47;
#endif

char turned(char c) {
  int code = static_cast<unsigned char>(c);
  if (code < FIRST_PRINTABLE || code >= FIRST_PRINTABLE + PRINTABLE_COUNT) return c;
  return static_cast<char>(FIRST_PRINTABLE + (code - FIRST_PRINTABLE + TURN) % PRINTABLE_COUNT);
}

#if SAMPLE_CODEC_ENCODES
constexpr const char* TOOL = "tolvar-sample-encode";
#else
constexpr const char* TOOL = "tolvar-sample-decode";
#endif

std::string help_text() {
  return std::string("Usage: ") + TOOL +
         " WORKFILE\n"
         "\n"
         "The sample codec of the sandbox network, copied into a node's folder as\n"
         "GEN<key>.EXE (tolvar-sample-encode) and GDE<key>.EXE (tolvar-sample-decode).\n"
         "Rewrites WORKFILE in place: every printable ASCII byte is turned round the\n"
         "95 printable characters, 47 places by the encoder and 48 by the decoder;\n"
         "other bytes stay as they are.\n"
         "\n"
         "  -h, --help  show this text\n"
         "  --version   show the version\n"
         "\n"
         "Exit status: 0 when WORKFILE was rewritten, 1 when it could not be read or\n"
         "written, 2 for a usage mistake.\n";
}
}  // namespace

int main(int argc, char** argv) {
  using namespace tolvar::tools;
  return run_tool(TOOL, help_text(), argc, argv, [](const std::vector<std::string>& args) {
    parsed_arguments parsed = parse_arguments(args, {});
    if (parsed.operands.size() != 1) throw usage_error{"one WORKFILE is needed"};
    const std::string& path = parsed.operands[0];
    std::optional<std::string> data = tolvar::read_file_bytes(path);
    if (!data) throw tool_failure("cannot read " + path);
    for (char& c : *data) c = turned(c);
    if (!tolvar::write_new_file(path, *data)) throw tool_failure("cannot write " + path);
    return 0;
  });
}
