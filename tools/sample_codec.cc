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

#include "frame/whole_file.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " WORKFILE\n";
    return 2;
  }
  std::optional<std::string> data = tolvar::read_file_bytes(argv[1]);
  if (!data) {
    std::cerr << argv[0] << ": cannot read " << argv[1] << "\n";
    return 1;
  }
  for (char& c : *data) c = turned(c);
  if (!tolvar::write_new_file(argv[1], *data)) {
    std::cerr << argv[0] << ": cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
