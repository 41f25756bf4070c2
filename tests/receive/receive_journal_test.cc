/*
 * Exercises the receive journal, a text file with one line for each event: a content finished, a
 * packet kept, a kept packet delivered. The line writers build the text, and the tests then read
 * it back, either one line at a time or by loading a whole file into a journal_state. Claims on a
 * loaded state use up its kept packets, so the order of the claims matters. Compaction and
 * forgetting work on the file itself and are judged by what it holds afterwards.
 */
#include "receive/receive_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/content_digest.h"
#include "support/files.h"
#include "support/node_dir.h"
#include "support/platform.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::write_file;

const std::string A = digest_of("content a");
const std::string B = digest_of("content b");
const std::string P = digest_of("a packet");

// The packets made here share digest, length, device, inode and time. Only origin and kept offset
// tell two of them apart, so a claim among them has to be decided by origin.
kept_packet kept_at(const std::string& origin, std::uint64_t offset, std::uint64_t kept_offset) {
  kept_packet kept;
  kept.digest = P;
  kept.length = 8;
  kept.origin = {origin, offset};
  kept.device = 3;
  kept.inode = 4;
  kept.kept_offset = kept_offset;
  kept.time = journal_time(1797905773);
  return kept;
}

TEST(ReceiveJournal, EveryKindOfLineReadsBackAsItWasWritten) {
  EXPECT_EQ(journal_time(1797905773), "2026-12-22T02:16:13Z");
  finished_content finished{A, 105, 54, journal_time(0)};
  EXPECT_EQ(finished_line(finished), "finished " + A + " 105 54 1970-01-01T00:00:00Z\n");
  // The writers end a line with a newline, while the reader takes the line without it, hence the
  // last character is cut off.
  received_line line = read_received_line(
      std::string_view(finished_line(finished)).substr(0, finished_line(finished).size() - 1));
  EXPECT_EQ(line.kind, JOURNAL_FINISHED);
  EXPECT_EQ(line.finished.digest, A);
  EXPECT_EQ(line.finished.packets_end, 54u);

  kept_packet kept = kept_at(A, 54, 0);
  EXPECT_EQ(kept_line(kept), "kept " + P + " 8 " + A + " 54 3 4 0 2026-12-22T02:16:13Z\n");
  line = read_received_line(kept_line(kept).substr(0, kept_line(kept).size() - 1));
  EXPECT_EQ(line.kind, JOURNAL_KEPT);
  EXPECT_EQ(line.kept.origin, kept.origin);
  EXPECT_EQ(line.kept.inode, 4u);
  // A delivered line repeats the digest, length and origin of the kept line, which is what pairs
  // the two. It leaves out device, inode and kept offset and carries its own time.
  std::string delivered = delivered_line(kept, "2026-12-22T02:16:14Z");
  EXPECT_EQ(delivered, "delivered " + P + " 8 " + A + " 54 2026-12-22T02:16:14Z\n");
}

TEST(ReceiveJournal, LinesThatDoNotReadArePassedOver) {
  // Both numbers are 10, the highest second number that still reads; 10 followed by 11 is the
  // first bad case below.
  const std::string good = finished_line({A, 10, 10, journal_time(0)});
  for (std::string bad : {
           std::string("finished ") + A + " 10 11 1970-01-01T00:00:00Z",  // packets past its end
           std::string("finished ") + A.substr(1) + " 10 10 1970-01-01T00:00:00Z",
           std::string("finished ") + A + " 10 10",
           std::string("finished ") + A + " -1 0 1970-01-01T00:00:00Z",
           std::string("later-kind ") + A,
           std::string(""),
       }) {
    EXPECT_EQ(read_received_line(bad).kind, "") << bad;
  }
  node_dir node;
  // A line longer than any written, and a last line cut short, do not count.
  write_file(node.path("j"), std::string(2000, 'x') + "\n" + good + good.substr(0, 20));
  journal_state state;
  ASSERT_TRUE(state.load(node.path("j")));
  EXPECT_EQ(state.lines(), 1u);
  EXPECT_NE(state.finished(A), nullptr);
}

TEST(ReceiveJournal, AKeptPacketIsClaimedOnceByItsBytesAndAtItsOwnPlaceInItsOwnContent) {
  node_dir node;
  const std::string path = node.path("j");
  // Three packets are kept and one of them is delivered, which leaves two outstanding. The
  // delivered one can still be claimed, and the claim reports it as delivered.
  write_file(path, kept_line(kept_at(A, 54, 0)) + kept_line(kept_at(A, 200, 51)) +
                       kept_line(kept_at(B, 0, 102)) +
                       delivered_line(kept_at(B, 0, 102), journal_time(1)));
  journal_state state;
  ASSERT_TRUE(state.load(path));
  EXPECT_EQ(state.outstanding(), 2u);
  EXPECT_TRUE(state.kept_length(8));
  EXPECT_FALSE(state.kept_length(9));
  // In content A itself, a packet is A's kept packet only at its own
  // offset; elsewhere in A it can be only one from another content: B's,
  // delivered already.
  std::optional<journal_state::claimed> claimed = state.claim(8, P, {A}, 100);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->kept.origin.content, B);
  EXPECT_TRUE(claimed->delivered);
  claimed = state.claim(8, P, {A}, 200);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->kept.origin, (packet_origin{A, 200}));
  EXPECT_FALSE(claimed->delivered);
  // In another content, any one still outstanding; each once.
  claimed = state.claim(8, P, {digest_of("c")}, 0);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->kept.origin, (packet_origin{A, 54}));
  // The three claims above have used up the three kept packets, so the same bytes find nothing
  // more.
  EXPECT_FALSE(state.claim(8, P, {digest_of("c")}, 8));
  EXPECT_FALSE(state.claim(8, digest_of("other bytes"), {digest_of("c")}, 0));
}

TEST(ReceiveJournal, CompactionKeepsTheNewestLinesAndEveryPacketStillKept) {
  // The journal is replaced while its lock is held, through a descriptor
  // on the file replaced: that takes a rename with POSIX semantics (Windows
  // 10 1607 on, NTFS), which Wine has not.
  TOLVAR_SKIP_ON_WINDOWS("Wine replaces no file that is held open");
  node_dir node;
  const std::string path = node.path("j");
  std::string text = kept_line(kept_at(A, 1, 0));  // the oldest line, still outstanding
  text += kept_line(kept_at(A, 2, 8)) + delivered_line(kept_at(A, 2, 8), journal_time(0));
  // Twice the bound in finished lines, plus the three lines before them, is enough to make
  // compaction rewrite the file.
  for (std::size_t i = 0; i < 2 * JOURNAL_KEPT_LINES; ++i) {
    text += finished_line({digest_of(std::to_string(i)), i, i, journal_time(0)});
  }
  write_file(path, text);
  ASSERT_TRUE(compact_journal(path));
  journal_state state;
  ASSERT_TRUE(state.load(path));
  // The newest JOURNAL_KEPT_LINES lines stay, plus the oldest line, whose packet is still
  // outstanding. The kept and delivered pair for offset 2 is settled, so its age lets it go.
  EXPECT_EQ(state.lines(), JOURNAL_KEPT_LINES + 1);
  EXPECT_EQ(state.outstanding(), 1u);
  EXPECT_EQ(state.finished(digest_of("0")), nullptr);
  EXPECT_NE(state.finished(digest_of(std::to_string(2 * JOURNAL_KEPT_LINES - 1))), nullptr);
  // Below the bound nothing is rewritten.
  const std::string small = read_file(path);
  ASSERT_TRUE(compact_journal(path));
  EXPECT_EQ(read_file(path), small);
}

TEST(ReceiveJournal, ForgettingAContentRemovesOnlyItsFinishedLines) {
  TOLVAR_SKIP_ON_WINDOWS("Wine replaces no file that is held open");
  node_dir node;
  const std::string path = node.path("j");
  // The kept line also names A, as its packet's origin, yet must survive: only finished lines of A
  // may go.
  const std::string keep = kept_line(kept_at(A, 1, 0)) + finished_line({B, 1, 1, journal_time(0)});
  write_file(path, finished_line({A, 1, 1, journal_time(0)}) + keep +
                       finished_line({A, 1, 1, journal_time(5)}));
  // The result is the number of lines removed. A's two finished lines differ in time and stand at
  // opposite ends of the file, so they are matched by digest.
  EXPECT_EQ(forget_content(path, A), 2u);
  EXPECT_EQ(read_file(path), keep);
  EXPECT_EQ(forget_content(path, A), 0u);
}

}  // namespace
}  // namespace tolvar
