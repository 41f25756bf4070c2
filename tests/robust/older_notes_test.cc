// Notes that a build before this one left, met by this one after an upgrade:
// they checked entries with FNV-1a, this build with XXH3. A torn entry that
// an older append note stands for is still cut back, and an older progress
// note still tells whether its effect went in, so that the run that takes
// it up neither builds on a torn entry nor makes an effect twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "frame/append.h"
#include "frame/content_digest.h"
#include "games/game_records.h"
#include "receive/receive_progress.h"
#include "support/node_dir.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

TEST(OlderNotes, AnAppendNoteIsTrustedOnlyWithTheCheckOfItsOwnVersion) {
  // An entry of 5000 bytes at 1000 torn at the page boundary after its
  // first 3096 bytes, as a fatal signal leaves it.
  std::string entry(5000, '\0');
  for (std::size_t i = 0; i < entry.size(); ++i) entry[i] = static_cast<char>('!' + i * 7 % 89);
  const std::string before(1000, 'b');
  const std::string prefix = entry.substr(0, 3096);
  const std::string older = std::to_string(older_entry_check(prefix));
  const std::string current = std::to_string(entry_check(prefix));
  const struct {
    std::string note;
    bool stands;  // for an entry being written, by its first line
    bool cut;
  } cases[] = {
      {"A1000 5000 1\n3096 " + older + "\n", true, true},  // an older build's, unversioned
      {"Av2 1000 5000 1\n3096 " + current + "\n", true, true},
      {"Av2 1000 5000 1\n3096 " + older + "\n", true, false},
      {"A1000 5000 1\n3096 " + current + "\n", true, false},
      {"Av3 1000 5000 1\n3096 " + current + "\n", false, false},  // a later build's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    node_dir node;
    const std::string path = node.path("file");
    write_file(path, before + prefix);
    write_file(append_note_path(path), c.note);
    EXPECT_EQ(holds_unfinished_note(path), c.stands);
    ASSERT_EQ(append_whole(path, "next"), append_result::appended);
    EXPECT_EQ(read_file(path), (c.cut ? before : before + prefix) + "next");
    EXPECT_FALSE(holds_unfinished_note(path));
  }
}

// The progress note's fields, apart by blanks; its path follows on a line
// of its own.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(OlderNotes, AnOlderProgressNoteStillTellsWhetherItsEffectWentIn) {
  const std::string digest = digest_of("the content");
  const std::string record = format_record("e2e4");
  for (bool went_in : {true, false}) {
    SCOPED_TRACE(went_in ? "the record went in" : "the record did not go in");
    node_dir node;
    const std::string folder = node.network_folder();
    std::filesystem::create_directories(folder);
    const std::string target = node.path("games/chess.in");
    {
      receive_progress killed(folder, digest, 100);
      ASSERT_EQ(killed.take(true), receive_progress::taking::taken);
      killed.begin_at(0);
      ASSERT_EQ(append_whole(target, record, {},
                             killed.note(24, effect::record, effect::none, join_outcome::none)),
                append_result::appended);
    }  // killed here: its note stays
    if (!went_in) write_file(target, "");

    // The note as the older build wrote it: its mark's version and its
    // check (the second and the fourteenth of its words).
    const std::string path = progress_path(folder, digest);
    std::string note = read_file(path);
    std::string line = note.substr(0, note.find('\n'));
    std::vector<std::string> words = words_of(line);
    ASSERT_GE(words.size(), 14u);
    ASSERT_EQ(words[13], std::to_string(entry_check(record)));
    words[1] = "2";
    words[13] = std::to_string(older_entry_check(record));
    std::string older;
    for (const std::string& word : words) older += (older.empty() ? "" : " ") + word;
    write_file(path, older + note.substr(line.size()));

    const effect completed = went_in ? effect::record : effect::none;
    {
      receive_progress upgraded(folder, digest, 100);
      ASSERT_EQ(upgraded.take(false), receive_progress::taking::taken);
      ASSERT_TRUE(upgraded.holds_note());
      EXPECT_EQ(upgraded.resumed(24).completed, completed);
      // Its flush writes the note anew, in this build's form.
      ASSERT_TRUE(upgraded.covered_by_flush(24));
    }  // killed again
    receive_progress next(folder, digest, 100);
    ASSERT_EQ(next.take(false), receive_progress::taking::taken);
    EXPECT_EQ(next.resumed(24).completed, completed);
    EXPECT_EQ(read_file(target), went_in ? record : "");
  }
}

}  // namespace
}  // namespace tolvar
