// Where the game library finds the tolvar program: a program the game named
// first, then the one beside the prefix the library lies in (found from the
// library's place at run time, in each layout an installation uses), then
// PATH; and, found nowhere, one message that names every place it looked.
// A copy of the built library is put where an installation would put it and
// loaded from there by a small program, with PATH set as a test needs it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame/child_process.h"
#include "frame/paths.h"
#include "games/game_registry.h"
#include "support/files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "tolvar/game.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::place_test_program;
using testing::read_file;
using testing::run_in;

const char* const STAND_IN = "exit 0\n";

// The library names a place beside itself as the system writes a whole
// path: with the system's own separator between every folder.
std::string in_system_form(std::string path) {
  for (char& c : path) {
    if (is_path_separator(c)) c = path_separator();
  }
  return path;
}

struct search_case {
  const char* name;
  const char* library_folder;  // under the prefix
  bool beside;                 // <prefix>/bin/tolvar is there
  bool in_path;                // and tolvar in a folder of PATH
  const char* found;           // "beside", "path" or "" (none)
};

TEST(ProgramSearch, FindsTheProgramBesideTheLibrarysPrefixThenInPathThenSaysWhereItLooked) {
  const search_case cases[] = {
      {"lib/, beside", "lib", true, true, "beside"},
      {"lib64/, beside", "lib64", true, false, "beside"},
      {"multiarch lib/<triplet>/, beside", "lib/x86_64-linux-gnu", true, true, "beside"},
      {"lib/, only in PATH", "lib", false, true, "path"},
      {"multiarch, only in PATH", "lib/x86_64-linux-gnu", false, true, "path"},
      {"nowhere", "lib", false, false, ""},
      {"multiarch, nowhere", "lib/x86_64-linux-gnu", false, false, ""},
  };
  const std::string program = program_file_name("tolvar");
  const std::string between(1, search_path_separator());
  for (const search_case& c : cases) {
    SCOPED_TRACE(c.name);
    node_dir dir;
    std::string prefix = dir.path("prefix/");
    std::string library_folder = prefix + c.library_folder + "/";
    std::filesystem::create_directories(library_folder);
    std::filesystem::create_directories(prefix + "bin");
    std::filesystem::create_directories(prefix + "lib/bin");
    std::filesystem::copy_file(GAME_LIBRARY_FILE, library_folder + "libtolvar.so.1");
    std::string path_folder = dir.path("path");
    std::filesystem::create_directories(path_folder);
    if (c.beside) place_test_program(prefix + "bin/" + program, STAND_IN);
    if (c.in_path) place_test_program(path_folder + "/" + program, STAND_IN);
    // Never the current folder, by an empty or a relative entry of PATH, nor
    // a place that cannot be run: a file without leave to run where the
    // system has modes, a folder by the program's name where it has none.
    place_test_program(dir.path(program), STAND_IN);
    if (testing::ON_WINDOWS) {
      std::filesystem::create_directories(prefix + "lib/bin/" + program);
    } else {
      place_test_program(prefix + "lib/bin/" + program, STAND_IN);
      std::filesystem::permissions(prefix + "lib/bin/" + program,
                                   std::filesystem::perms::owner_read);
    }

    std::string searched = path_folder + between + dir.path("nothing-here");
    auto run = run_in(dir.root(), LIBRARY_PROBE_BINARY, {library_folder + "libtolvar.so.1", "find"},
                      {"PATH=." + between + between + searched});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::string found = c.found;
    if (found == "beside") {
      EXPECT_EQ(run.out, "found " + in_system_form(prefix + "bin/" + program) + "\n");
    } else if (found == "path") {
      EXPECT_EQ(run.out, "found " + path_folder + "/" + program + "\n");
    } else {
      std::string places = std::string(c.library_folder) == "lib"
                               ? in_system_form(prefix + "bin/" + program)
                               : in_system_form(prefix + "lib/bin/" + program) + ", " +
                                     in_system_form(prefix + "bin/" + program);
      EXPECT_EQ(run.out, "kind " + std::to_string(TOLVAR_ERROR_NO_PROGRAM) +
                             ": no tolvar program found: looked for " + places + " and in PATH (" +
                             searched + "); name one with tolvar_game_set_program\n");
    }
  }
}

TEST(ProgramSearch, AProgramTheGameNamesComesBeforeAnySearch) {
  node_dir dir;
  dir.write_registry(lay_out_registry_record("Chess", "Board", "11", "games/chess.in"));
  place_test_program(dir.path("mine"), "add-arguments\nadd \\n\nwrite called\n");
  tolvar_game* game = tolvar_game_open(dir.root().c_str(), "Chess", "Board", 0, nullptr);
  ASSERT_EQ(tolvar_game_set_program(game, dir.path("mine").c_str(), nullptr), 0);
  EXPECT_EQ(tolvar_send_join_request(game, 5, nullptr), TOLVAR_SENT);
  EXPECT_EQ(read_file(dir.path("called")), "/S /R /IChess /YBoard /T5 .0\n");

  tolvar_error* error = nullptr;
  ASSERT_EQ(tolvar_game_set_program(game, dir.path("not-there").c_str(), nullptr), 0);
  EXPECT_EQ(tolvar_send_join_request(game, 5, &error), TOLVAR_FAILED);
  EXPECT_EQ(tolvar_error_kind(error), TOLVAR_ERROR_NO_PROGRAM);
  EXPECT_EQ(std::string(tolvar_error_message(error)),
            dir.path("not-there") + " is not an executable file");
  tolvar_error_free(error);
  tolvar_game_close(game);
}

}  // namespace
}  // namespace tolvar
