#include "support/test_codec.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "packets/codec.h"
#include "support/files.h"

namespace tolvar::testing {

namespace {

std::string commands_path_of(const std::string& program) {
  std::filesystem::path path(program);
  path.replace_extension(TEST_CODEC_COMMANDS_EXTENSION);
  return path.string();
}

}  // namespace

void place_test_program(const std::string& path, std::string_view commands) {
  static const std::string program = read_file(TEST_CODEC_BINARY);
  if (program.empty()) throw std::runtime_error("cannot read the test codec " TEST_CODEC_BINARY);
  write_file(commands_path_of(path), commands);
  // Written aside and renamed into place: a copy that a program still runs
  // (a stray codec) is never written over, and no other thread of the tests
  // that starts a program meanwhile holds the new file open for writing.
  std::string aside = path + ".new";
  write_file(aside, program);
  std::error_code error;
  std::filesystem::permissions(
      aside,
      std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
          std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
          std::filesystem::perms::others_exec,
      error);
  if (!error) std::filesystem::rename(aside, path, error);
  if (error)
    throw std::runtime_error("cannot place the test codec at " + path + ": " + error.message());
}

std::string codec(std::string_view commands) {
  return std::string("expect-argument ") + WORK_FILE_NAME + "\n" + std::string(commands) + "\n";
}

const std::string UPPER_CASE_CODEC = codec("add-file\nupper-case\nwrite");

std::string rewriting_codec(std::string_view target, std::string_view replacement) {
  const std::string to(target);
  return codec("remember-time " + to + "\nadd-file " + std::string(replacement) + "\nwrite " + to +
               "\nrestore-time " + to);
}

}  // namespace tolvar::testing
