// The game library through its C interface, as a game links it (the shared
// library), against the built program: records that receive runs deliver
// are taken each exactly once, also while runs append and when the consumer
// is killed; sends come back as sent or refused with the run's code.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/child_process.h"
#include "games/game_records.h"
#include "games/game_registry.h"
#include "packets/packet_format.h"
#include "support/appended_files.h"
#include "support/node_dir.h"
#include "support/platform.h"
#include "support/run_program.h"
#include "support/test_codec.h"
#include "support/test_packet.h"
#include "tolvar/game.h"

namespace tolvar {
namespace {

using testing::node_dir;
using testing::read_file;
using testing::test_packet;
using testing::write_file;

// A node whose registry holds Chess/Board, hosted here and open to join
// requests, with its inbound file in games/.
class GameLibrary : public ::testing::Test {
 protected:
  // The members are initialised before this body runs, so node and in can be used here. The game
  // is opened in other letter case than its registry record, which the lookups must still match.
  GameLibrary() {
    node.write_registry(lay_out_registry_record("Chess", "Board", "11", in));
    game = tolvar_game_open(node.root().c_str(), "chess", "BOARD", 0, nullptr);
    tolvar_game_set_program(game, testing::built_tolvar().c_str(), nullptr);
  }
  ~GameLibrary() override { tolvar_game_close(game); }

  // Must stay declared before in, whose initialiser calls it.
  node_dir node;
  std::string in = node.games_dir() + "chess.in";
  tolvar_game* game = nullptr;
};

// What a send came to, held as copies so that it outlives the error object it was read from.
struct outcome {
  int result;
  std::string code;
  std::string message;
};

// Calls send with an empty error slot. Braced initialisers are evaluated from left to right, so
// the send has filled the slot before its code and message are read. Both are copied into strings
// before the error is freed.
template <typename Send>
outcome sent(Send&& send) {
  tolvar_error* error = nullptr;
  outcome got{send(&error), tolvar_error_code(error), tolvar_error_message(error)};
  tolvar_error_free(error);
  return got;
}

// Takes every record there is, marks them done and closes the take.
std::vector<std::string> take_all(const std::string& inbound) {
  std::vector<std::string> data;
  tolvar_error* error = nullptr;
  tolvar_take* take = tolvar_take_open(inbound.c_str(), TOLVAR_TAKE_DEFAULT, &error);
  if (take == nullptr) {
    ADD_FAILURE() << tolvar_error_message(error);
    tolvar_error_free(error);
    return data;
  }
  const unsigned char* bytes;
  size_t length;
  // A record is bytes with a length, not a terminated string, so it is copied by length before the
  // next call reuses the two variables.
  while (tolvar_take_next(take, &bytes, &length, nullptr) == 1) {
    data.emplace_back(reinterpret_cast<const char*>(bytes), length);
  }
  // Marking comes before closing: records handed out but not marked done would come back in a
  // later take.
  EXPECT_EQ(tolvar_take_done(take, nullptr), 0);
  tolvar_take_close(take);
  return data;
}

TEST_F(GameLibrary, ReceivedRecordsAreTakenWithTheJoinNoticeRecognised) {
  ASSERT_NE(game, nullptr);
  // Two packets go into one run: a join request from node 40000, then a plain text. The records
  // must come out in the same order.
  write_file(node.path("in.pkt"), test_packet().request(REQ_ASK).from_node(40000).bytes() +
                                      test_packet().text("e2e4\r\n").bytes());
  ASSERT_EQ(testing::run_tolvar(node.root(), {"in.pkt", ".0"}).exit_status, 0);
  // The log as the run left it, compared at the end to show that the library calls added nothing.
  std::string log = node.log();

  char* flags = nullptr;
  // The return value carries the meaning of the flags and the out parameter their text, which the
  // caller has to free with tolvar_free.
  EXPECT_EQ(tolvar_game_req_flags(game, &flags, nullptr), TOLVAR_REQ_OPEN_HERE);
  EXPECT_STREQ(flags, "11");
  tolvar_free(flags);
  unsigned* nodes = nullptr;
  size_t count = 0;
  ASSERT_EQ(tolvar_game_systems_list(game, &nodes, &count, nullptr), 0);
  ASSERT_EQ(count, 1u);
  // 40000 is above 32767, so a node number passed through a signed 16-bit value would show up here
  // as -25536.
  EXPECT_EQ(nodes[0], 40000u);
  tolvar_free(nodes);
  unsigned here = 0;
  EXPECT_EQ(tolvar_game_this_node(game, &here, nullptr), 0);
  EXPECT_EQ(here, testing::node_dir::NODE);
  char* inbound = tolvar_game_inbound_file(game, nullptr);
  EXPECT_EQ(std::string(inbound), in);
  tolvar_free(inbound);

  tolvar_take* take = tolvar_game_take(game, TOLVAR_TAKE_DEFAULT, nullptr);
  ASSERT_NE(take, nullptr);
  const unsigned char* data;
  size_t length;
  unsigned from = 0;
  int net = -1;
  // The join notice arrives as an ordinary record among the others; tolvar_join_notice tells it
  // apart and reads the node and net from it.
  ASSERT_EQ(tolvar_take_next(take, &data, &length, nullptr), 1);
  EXPECT_EQ(tolvar_join_notice(data, length, &from, &net), 1);
  EXPECT_EQ(from, 40000u);
  EXPECT_EQ(net, 0);
  ASSERT_EQ(tolvar_take_next(take, &data, &length, nullptr), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "e2e4\r\n");
  // For a record that is no notice the answer is 0, and the out parameters may be null.
  EXPECT_EQ(tolvar_join_notice(data, length, nullptr, nullptr), 0);
  // 0 means that no record is left, as distinct from the 1 given with each record.
  EXPECT_EQ(tolvar_take_next(take, &data, &length, nullptr), 0);
  EXPECT_EQ(tolvar_take_finish(take, nullptr), 0);
  tolvar_take_close(take);
  EXPECT_EQ(read_file(in), "");
  // Nothing the library read went through the program's logging lookups.
  EXPECT_EQ(node.log(), log);
}

TEST_F(GameLibrary, LookupsThatFindNothingComeBackAsErrorsNotExits) {
  // Values that no empty list would have, so the checks below prove that the call overwrites both.
  unsigned* nodes = reinterpret_cast<unsigned*>(1);
  size_t count = 9;
  EXPECT_EQ(tolvar_game_systems_list(game, &nodes, &count, nullptr), 0);  // no list yet
  EXPECT_EQ(nodes, nullptr);
  EXPECT_EQ(count, 0u);

  // Opening by this function does not require a registry record; the missing record shows up in
  // the first lookup. tolvar_game_open_registered reports it at once.
  tolvar_game* other = tolvar_game_open(node.root().c_str(), "Go", "Board", 0, nullptr);
  tolvar_error* error = nullptr;
  EXPECT_EQ(tolvar_game_req_flags(other, nullptr, &error), -1);
  EXPECT_NE(std::string(tolvar_error_message(error)).find("no record for Go/Board"),
            std::string::npos);
  tolvar_error_free(error);
  tolvar_game_close(other);

  // The game is already open, so this shows that the take reads the configuration when it is
  // called.
  std::remove(node.path("CONFIG.DAT").c_str());
  error = nullptr;
  EXPECT_EQ(tolvar_game_take(game, TOLVAR_TAKE_DEFAULT, &error), nullptr);
  EXPECT_NE(std::string(tolvar_error_message(error)).find("CONFIG.DAT"), std::string::npos);
  tolvar_error_free(error);

  // An empty, an overlong and a null game id must each be refused with a message.
  for (const char* name : std::vector<const char*>{"", "Longname", nullptr}) {
    error = nullptr;
    EXPECT_EQ(tolvar_game_open(node.root().c_str(), name, "Board", 0, &error), nullptr);
    EXPECT_STRNE(tolvar_error_message(error), "");
    tolvar_error_free(error);
  }
  // The program has not run in this test, so a log file could only come from the library.
  EXPECT_FALSE(testing::file_exists(node.log_path()));
}

TEST_F(GameLibrary, SendsComeBackSentOrRefusedWithTheRunsCode) {
  // Supplies the encoder for key 5 alone. It turns text to upper case, which makes the encoded
  // packet easy to recognise below, and leaves key 6 without an encoder.
  testing::place_test_program(node.path("GEN5.EXE"), testing::UPPER_CASE_CODEC);
  const std::string text = "e2e4\r\n";
  // Takes the body as a string with its own length, so that the case with a NUL inside reaches the
  // library whole.
  auto update = [&](unsigned to, std::string body, unsigned key) {
    return sent([&](tolvar_error** error) {
      return tolvar_send_update(game, to, body.data(), body.size(), key, error);
    });
  };
  // All the sends happen while this table is being initialised, in the order of its rows. The
  // first broadcast therefore runs before the node list is written further down.
  struct {
    const char* name;
    outcome got;
    int result;
    const char* code;
  } cases[] = {
      {"to a node", update(5, text, 0), TOLVAR_SENT, ""},
      {"broadcast, no list", update(TOLVAR_BROADCAST, text, 0), TOLVAR_REFUSED, "SPL"},
      {"no encoder", update(5, text, 6), TOLVAR_REFUSED, "DEF"},
      {"keyed", update(7, text, 5), TOLVAR_SENT, ""},
      {"too long", update(5, std::string(10241, 'x'), 0), TOLVAR_REFUSED, "A10"},
      {"a NUL", update(5, std::string("a\0b", 3), 0), TOLVAR_FAILED, ""},
      {"join request", sent([&](tolvar_error** e) { return tolvar_send_join_request(game, 5, e); }),
       TOLVAR_SENT, ""},
      {"join request to itself",
       sent([&](tolvar_error** e) { return tolvar_send_join_request(game, 10, e); }),
       TOLVAR_REFUSED, "MPY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got.result, c.result) << c.got.message;
    EXPECT_EQ(c.got.code, c.code);
    // A refusal must carry the run's own error line, starting with the same code that the library
    // reports separately. The text with a NUL fails without any such code.
    if (c.result == TOLVAR_REFUSED) {
      EXPECT_EQ(c.got.message.rfind("Tolvarix Error(" + c.got.code + "): ", 0), 0u)
          << c.got.message;
    }
  }
  // The same broadcast that was refused with SPL goes out once the list of nodes exists.
  write_file(node.net_dir() + "GBoard.NET", "5\r\n7\r\n");
  EXPECT_EQ(update(TOLVAR_BROADCAST, text, 0).result, TOLVAR_SENT);

  auto packets = testing::packets_of(node.packets());
  ASSERT_TRUE(packets);
  // Three rows of the table were sent, and the broadcast makes four. The refused and failed ones
  // must leave no packet.
  ASSERT_EQ(packets->size(), 4u);
  EXPECT_EQ((*packets)[0].net.to_node, 5);
  EXPECT_EQ((*packets)[0].text, text);
  EXPECT_EQ((*packets)[1].text, "E2E4\r\n");
  EXPECT_EQ((*packets)[1].game.encode_key, 5);
  EXPECT_EQ((*packets)[2].game.request, REQ_ASK);
  EXPECT_EQ((*packets)[3].node_list, (std::vector<std::uint16_t>{5, 7}));
  EXPECT_EQ(field_string((*packets)[3].game.game_id), "chess");
  // No text file made for a send may stay behind in the node's folder, whether the send succeeded
  // or not.
  for (const auto& entry : std::filesystem::directory_iterator(node.root())) {
    EXPECT_NE(entry.path().filename().string().rfind("TLVTXT", 0), 0u) << entry.path();
  }
}

// Used both for what a call gave and for what is wanted: the first holds the full message, the
// second a part of it.
struct kind_case {
  const char* name;
  int kind;
  std::string message;  // what the message must hold
};

// Runs `call` and tells the kind and message of its error ("ok" when it
// gave none).
template <typename Call>
kind_case kind_of(const char* name, Call&& call) {
  tolvar_error* error = nullptr;
  call(&error);
  kind_case got{name, tolvar_error_kind(error), error ? tolvar_error_message(error) : "ok"};
  tolvar_error_free(error);
  return got;
}

TEST_F(GameLibrary, EachFailureComesBackWithAKindOfItsOwn) {
  // Keeps a take open on the inbound file while the calls below run, so that the second take finds
  // it busy.
  tolvar_take* holding = tolvar_take_open(in.c_str(), TOLVAR_TAKE_DEFAULT, nullptr);
  ASSERT_NE(holding, nullptr);
  std::vector<kind_case> got = {
      kind_of("busy",
              [&](tolvar_error** e) {
                // If the open does succeed, the take is closed at once; if it fails, the close
                // receives null.
                tolvar_take_close(tolvar_take_open(in.c_str(), TOLVAR_TAKE_DEFAULT, e));
              }),
      kind_of("missing folder",
              [&](tolvar_error** e) {
                tolvar_take_close(tolvar_take_open(node.path("gone/x.in").c_str(), 0, e));
              }),
      kind_of("not registered",
              [&](tolvar_error** e) {
                tolvar_game_close(
                    tolvar_game_open_registered(node.root().c_str(), "Go", "Board", 0, e));
              }),
      kind_of("registered",
              [&](tolvar_error** e) {
                tolvar_game_close(
                    tolvar_game_open_registered(node.root().c_str(), "CHESS", "board", 0, e));
              }),
      kind_of("refused",
              [&](tolvar_error** e) { tolvar_send_update(game, TOLVAR_BROADCAST, "m", 1, 0, e); }),
      kind_of("missing node",
              [&](tolvar_error** e) {
                tolvar_game_close(
                    tolvar_game_open_registered(node.path("gone").c_str(), "Chess", "Board", 0, e));
              }),
  };
  tolvar_take_close(holding);
  // In the same order as the calls above, as the two lists are compared by position. A call
  // without an error has kind TOLVAR_ERROR_OTHER, so it is the text "ok" that shows success.
  const kind_case wanted[] = {
      {"busy", TOLVAR_ERROR_BUSY, "another consumer is taking the records of " + in},
      {"missing folder", TOLVAR_ERROR_MISSING, node.path("gone/x.in.place")},
      {"not registered", TOLVAR_ERROR_NOT_REGISTERED, "holds no record for Go/Board"},
      {"registered", TOLVAR_ERROR_OTHER, "ok"},
      {"refused", TOLVAR_ERROR_REFUSED, "Tolvarix Error(SPL)"},
      {"missing node", TOLVAR_ERROR_MISSING, node.path("gone/CONFIG.DAT")},
  };
  ASSERT_EQ(got.size(), std::size(wanted));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(wanted[i].name);
    EXPECT_EQ(got[i].kind, wanted[i].kind) << got[i].message;
    EXPECT_NE(got[i].message.find(wanted[i].message), std::string::npos) << got[i].message;
  }
}

// Permission needs a user that the system refuses: the tests run as root, so
// the library is loaded by a program that runs as nobody.
TEST_F(GameLibrary, AFolderTheGameMayNotEnterComesBackAsPermission) {
  const std::vector<std::string> as_nobody = testing::as_user_of_its_own();
  if (as_nobody.empty()) GTEST_SKIP() << "needs root and setpriv to run as another user";
  // Leaves access to the owner alone. The files in the folder were made by the fixture before
  // this.
  std::filesystem::permissions(node.root(), std::filesystem::perms::owner_all);
  // The probe and the library, where nobody may run them whatever folder the
  // build lies in.
  node_dir tools;
  std::filesystem::permissions(
      tools.root(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
  std::filesystem::copy_file(LIBRARY_PROBE_BINARY, tools.path("library_probe"));
  std::filesystem::copy_file(GAME_LIBRARY_FILE, tools.path("libtolvar.so.1"));
  // Two ways into the closed folder: the take reaches for the inbound file, the open for the
  // node's own files.
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"take", in}, {"open", node.root(), "Chess", "Board"}}) {
    // The first element of as_nobody is the program to start and the rest are its arguments; the
    // probe and its arguments follow them.
    std::vector<std::string> args(as_nobody.begin() + 1, as_nobody.end());
    args.push_back(tools.path("library_probe"));
    args.push_back(tools.path("libtolvar.so.1"));
    args.insert(args.end(), call.begin(), call.end());
    auto run = testing::run_in("/", as_nobody.front(), args);
    // The probe exits with 0 even when the library call fails, since it reports the failure as
    // text. Another status means that the probe itself could not do its work.
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("kind " + std::to_string(TOLVAR_ERROR_PERMISSION) + ": ", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("Permission denied"), std::string::npos) << run.out;
  }
}

// The take in the middle does find a record, so the last one shows that a take after finished work
// is as clean as one on a file that held nothing.
TEST_F(GameLibrary, ATakeThatFindsNothingLeavesNoTakingFileBehind) {
  EXPECT_EQ(take_all(in), std::vector<std::string>{});
  EXPECT_FALSE(testing::file_exists(in + ".taking"));
  write_file(in, format_record("r0"));
  EXPECT_EQ(take_all(in), std::vector<std::string>{"r0"});
  EXPECT_EQ(take_all(in), std::vector<std::string>{});
  EXPECT_FALSE(testing::file_exists(in + ".taking"));
}

// Texts of run `run`'s packets, numbered so that their order shows.
std::string text_of(int run, int number) {
  // The run digit stands at index 4, as in "run 3 record 007", where the test below reads it back.
  char text[40];
  std::snprintf(text, sizeof text, "run %d record %03d", run, number);
  return text;
}

TEST_F(GameLibrary, EightReceiveRunsAtOnceWhileAConsumerTakesGiveEveryRecordOnceInOrder) {
  // RUNS must stay at 10 or less, because the run is read back from a single digit.
  constexpr int RUNS = 8, RECORDS = 200;
  std::vector<child_process> runs;
  for (int run = 0; run < RUNS; ++run) {
    std::string packets;
    for (int i = 0; i < RECORDS; ++i) {
      packets += test_packet().text(text_of(run, i)).bytes();
    }
    std::string name = "run" + std::to_string(run) + ".pkt";
    write_file(node.path(name), packets);
  }
  // The runs start only after every packet file is written, so that they overlap as much as
  // possible.
  for (int run = 0; run < RUNS; ++run) {
    runs.push_back(
        testing::start_tolvar(node.root(), {"run" + std::to_string(run) + ".pkt", ".0"}));
  }
  std::atomic<bool> ended{false};
  std::vector<int> statuses;
  // Until the join, statuses belongs to this thread. The flag is set after the last run has been
  // waited for, so no record can arrive once it is seen.
  std::thread waiter([&] {
    for (child_process& run : runs) statuses.push_back(run.wait().exit_status);
    ended = true;
  });

  std::vector<std::string> taken;
  int takes = 0;
  for (bool last = false; !last;) {
    // The flag has to be read before the take. Read afterwards, it could miss a run that appended
    // its last records and ended between the take and the check.
    last = ended;  // one more take after every run has ended
    for (std::string& data : take_all(in)) taken.push_back(std::move(data));
    ++takes;
  }
  waiter.join();
  for (int status : statuses) EXPECT_EQ(status, 0);

  ASSERT_EQ(taken.size(), static_cast<std::size_t>(RUNS * RECORDS)) << takes << " takes";
  // Records of different runs may mix, but each run's own must come in sequence: next[3] is 7 when
  // "run 3 record 007" is due. A lost, repeated or swapped record breaks the match.
  std::vector<int> next(RUNS, 0);
  for (const std::string& data : taken) {
    int run = data[4] - '0';
    ASSERT_EQ(data, text_of(run, next[run])) << "out of order or twice";
    ++next[run];
  }
  EXPECT_EQ(read_file(in), "");
  EXPECT_FALSE(testing::file_exists(in + ".damaged"));
  // A second take means that the first began before all runs were known to have ended.
  EXPECT_GT(takes, 1);
}

// The consumer program, run to its end or to where it kills itself.
int consume(const std::string& inbound, const std::string& output,
            std::vector<std::string> die = {}) {
  std::vector<std::string> argv = {TAKE_CONSUMER_BINARY, inbound, output};
  // Without extra arguments the consumer takes everything and ends normally; the die options name
  // the record at which it kills itself.
  argv.insert(argv.end(), die.begin(), die.end());
  child_setup setup;
  return run_child(TAKE_CONSUMER_BINARY, argv, setup).exit_status;
}

// Builds the output expected of the consumer, which writes each record it acts on as one line.
std::string lines(const std::vector<std::string>& data) {
  std::string text;
  for (const std::string& d : data) text += d + "\n";
  return text;
}

TEST_F(GameLibrary, AKilledConsumerGetsBackExactlyTheRecordsItHadNotMarkedDone) {
  std::string output = node.path("acted");
  std::string records;
  for (int i = 0; i < 10; ++i) records += format_record("r" + std::to_string(i));
  write_file(in, records);

  // The consumer dies after marking its fourth record, so r0 to r3 are finished and r4 is the next
  // one due.
  EXPECT_EQ(consume(in, output, {"--die-after-done", "4"}), testing::KILLED_STATUS);
  EXPECT_EQ(read_file(output), lines({"r0", "r1", "r2", "r3"}));
  // This replaces the inbound file, so r4 to r9 can only come back from what the killed take had
  // set aside.
  write_file(in, format_record("later"));  // arrives while the consumer is down
  // Counting starts anew in each consumer: the third record here is r6, with r4 and r5 already
  // marked done.
  EXPECT_EQ(consume(in, output, {"--die-before-done", "3"}), testing::KILLED_STATUS);
  EXPECT_EQ(consume(in, output), 0);
  // r6 was acted on and never marked done when the consumer died: it is the
  // one record that comes twice, and the only one.
  EXPECT_EQ(read_file(output),
            lines({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r6", "r7", "r8", "r9", "later"}));
  EXPECT_FALSE(testing::file_exists(in + ".taking"));
}

TEST_F(GameLibrary, AConsumerKilledAtAnyMomentLosesNothingAndRepeatsOnlyItsLastRecord) {
  constexpr int RECORDS = 20000, KILLS = 25;
  std::string output = node.path("acted");
  std::vector<std::string> sent;
  std::string records;
  for (int i = 0; i < RECORDS; ++i) {
    sent.push_back("record " + std::to_string(i));
    records += format_record(sent.back());
  }
  write_file(in, records);

  // The fixed seed gives the same delays on each execution of the test, though where a kill lands
  // still depends on timing.
  std::mt19937 random(14);
  child_setup setup;
  setup.output = child_stream::discard;
  setup.errors = child_stream::discard;
  for (int kill = 0; kill < KILLS; ++kill) {
    child_process consumer(TAKE_CONSUMER_BINARY, {TAKE_CONSUMER_BINARY, in, output}, setup);
    // Waits from 0 to 2999 microseconds, so the kills fall at different points of the consumer's
    // work, possibly before it has taken anything.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    consumer.send_signal(testing::KILL_SIGNAL);
    int status = consumer.wait().exit_status;
    // Status 0 is allowed because the consumer may have finished before the signal reached it.
    ASSERT_TRUE(status == 0 || status == testing::KILLED_STATUS) << status;
  }
  // One undisturbed run takes whatever the killed ones left.
  ASSERT_EQ(consume(in, output), 0);

  // Acted on, then marked done: a kill between the two repeats that one
  // record right after itself, and nothing else is ever repeated or lost.
  std::vector<std::string> acted;
  std::string text = read_file(output);
  // Splits the output at line feeds; the condition finds the end of each line, and the step moves
  // just past it.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    acted.push_back(text.substr(at, end - at));
  }
  std::vector<std::string> once;
  for (const std::string& data : acted) {
    // Drops a record equal to the one before it. The records sent are all different, so equal
    // neighbours are repeats, while a repeat further away would stay and break the comparison with
    // sent.
    if (once.empty() || once.back() != data) once.push_back(data);
  }
  EXPECT_EQ(once, sent);
  // One kill can cause at most one repeat, which bounds the surplus by the 25 kills.
  EXPECT_LE(acted.size() - once.size(), static_cast<std::size_t>(KILLS));
}

}  // namespace
}  // namespace tolvar
