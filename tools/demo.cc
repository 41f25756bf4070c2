/*
 * Plays a scripted game round on three sandbox nodes and judges it by the files the runs leave
 * behind. play() builds the sandbox and then alternates send(), which runs the program for one
 * node, with carry(), which has the host take the packets onward. Later steps build on earlier
 * ones: the joins fill the systems list that the broadcast is sent to. At the end judge() reads
 * the logs, the game inbound files and that list, adds whether each host round was clean, and
 * turns the result into the exit status.
 */
#include "tools/demo.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "frame/child_process.h"
#include "frame/event_log.h"
#include "frame/whole_file.h"
#include "games/game_records.h"
#include "packets/packet_writer.h"
#include "tools/file_access.h"
#include "tools/host_round.h"
#include "tools/sandbox.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// play() spells the same key by hand in "/C7" and in a chapter title, and set_up() in the codec
// file names, so a new value has to be changed there too.
constexpr std::uint16_t CODEC_KEY = 7;
// judge() compares the received records with these texts byte for byte, CR LF included.
const char* const UPDATE_TEXT = "move 1: e2-e4\r\nclock 00:05\r\n";
const char* const MOVE_TEXT = "move 1: e7-e5\r\n";

// The condition is held as a function, so that judge() can keep it in a table beside its wording
// and run it when its turn comes.
struct expectation {
  std::string what;
  std::function<bool()> holds;
};

class demo {
 public:
  // The stream is kept by reference and must outlive the demo.
  demo(std::string sandbox, std::string tolvar, std::ostream& out)
      : sandbox_(std::move(sandbox)), tolvar_(std::move(tolvar)), out_(out) {}

  int play() {
    set_up();
    chapter("Nodes 2 and 3 ask to join CHESS/BOARD, hosted at node 1");
    send(2, {"/R", "/ICHESS", "/YBOARD", "/T1"});
    send(3, {"/R", "/ICHESS", "/YBOARD", "/T1"});
    // Both joins are waiting by now, so this one call to the host deals with the two of them.
    carry();
    out_ << "(The \"LFF\" of the first join: CHESS/BOARD has no systems list GBOARD.NET yet,\n"
         << " so reading it fails; the node is then added, and the list is made with it.)\n";
    chapter("Node 1 broadcasts an encoded update (key 7) to its systems list");
    // The file has to be there before the send, and in the folder of the sending node, because /F
    // names it without a folder.
    write_new_file(node(1).folder + "update.txt", UPDATE_TEXT);
    send(1, {"/ICHESS", "/YBOARD", "/C7", "/Fupdate.txt"});
    carry();
    chapter("Node 2 sends a plain update to node 1");
    write_new_file(node(2).folder + "move.txt", MOVE_TEXT);
    send(2, {"/ICHESS", "/YBOARD", "/T1", "/Fmove.txt"});
    carry();
    chapter("Node 3 asks to join LEDGER/CARDS, which node 1 hosts closed");
    send(3, {"/R", "/ILEDGER", "/YCARDS", "/T1"});
    carry();
    show_what_arrived();
    return judge();
  }

 private:
  const sandbox_node& node(std::uint16_t number) const { return node_numbered(nodes_, number); }

  // Must run first: node() searches nodes_, which stays empty until the last step here, so no send
  // or check could find its node before that.
  void set_up() {
    out_ << "Sandbox network in " << sandbox_ << "\n";
    init_sandbox(sandbox_, {1, 2, 3}, {CODEC_KEY, ""});
    // The last value tells whether the game is closed: false for CHESS/BOARD, which the nodes may
    // join, and true for LEDGER/CARDS, whose refusal judge() expects.
    add_game(sandbox_, {"CHESS", "BOARD", 1, false});
    add_game(sandbox_, {"LEDGER", "CARDS", 1, true});
    nodes_ = find_nodes(sandbox_);
    out_ << "Nodes 1, 2 and 3; node 1 hosts CHESS/BOARD (open) and LEDGER/CARDS (closed);\n"
         << "every node has the sample codec pair GEN7.EXE/GDE7.EXE.\n";
  }

  void chapter(const std::string& title) { out_ << "\n== " << title << "\n"; }

  // Puts /S before the options and prints the command as a user would type it, so the first join
  // shows as "node 2$ tolvar /S /R /ICHESS /YBOARD /T1". A status other than 0 is printed but does
  // not stop the round; what the run failed to do shows up in the checks.
  void send(std::uint16_t from, const std::vector<std::string>& options) {
    std::vector<std::string> args = {"/S"};
    args.insert(args.end(), options.begin(), options.end());
    std::string shown;
    for (const std::string& arg : args) shown += " " + arg;
    out_ << "node " << from << "$ tolvar" << shown << "\n";
    child_result run = run_tolvar(tolvar_, node(from).folder, args);
    show_lines(run.output, "    | ");
    if (run.exit_status != 0) out_ << "    (status " << run.exit_status << ")\n";
  }

  void carry() {
    host_report report = run_host(sandbox_, tolvar_, DEFAULT_ROUND_LIMIT, out_);
    out_ << "host: " << describe(report) << "\n";
    // Once a round was not clean the flag stays false, however well the later rounds go.
    host_clean_ = host_clean_ && report.clean();
  }

  void show_lines(const std::string& text, const std::string& margin) {
    out_ << indented_lines(text, margin);
  }

  // A log that cannot be read counts as empty, so a check on it fails as unmet instead of ending
  // the demo.
  std::string log_of(std::uint16_t number) const {
    return read_file_bytes(node(number).log_dir + LOG_FILE_NAME).value_or("");
  }

  // A file that cannot be read gives no records, just as an empty one does.
  std::vector<std::string> records_of(std::uint16_t number, const std::string& id,
                                      const std::string& type) const {
    std::optional<std::string> bytes = read_file_bytes(game_inbound_file(node(number), id, type));
    std::vector<std::string> data;
    for (const game_record& record : read_game_records(bytes.value_or("")).records) {
      data.push_back(record.data);
    }
    return data;
  }

  // The log without the lines that open each run.
  std::string log_messages(std::uint16_t number) const {
    std::string log = log_of(number), messages;
    std::size_t at = 0;
    while (at < log.size()) {
      // Without a further line feed find() gives npos, and the minimum then picks the last byte,
      // so an unfinished last line is kept. In "a\r\nb" the first line ends at index 2 and the
      // second at index 3. The loop condition rules out an empty log, so the subtraction cannot
      // wrap.
      std::size_t end = std::min(log.find('\n', at), log.size() - 1);
      std::string line = log.substr(at, end + 1 - at);
      // The 10 is the length of "#Tolvarix:" and must change with it.
      if (line != "\r\n" && line.compare(0, 10, "#Tolvarix:") != 0) messages += line;
      at = end + 1;
    }
    return messages;
  }

  void show_what_arrived() {
    chapter("What each node's log and game inbound file received");
    for (const sandbox_node& shown : nodes_) {
      out_ << "node " << shown.number << " log:\n";
      show_lines(log_messages(shown.number), "    | ");
      std::vector<std::string> records = records_of(shown.number, "CHESS", "BOARD");
      // Cuts the node's folder off the front, which relies on the path beginning with exactly that
      // folder.
      out_ << "node " << shown.number << " game inbound file "
           << game_inbound_file(shown, "CHESS", "BOARD").substr(shown.folder.size()) << ": "
           << records.size() << (records.size() == 1 ? " record\n" : " records\n");
      for (const std::string& record : records)
        out_ << "    \"" << escaped_preview(record, 60) << "\"\n";
    }
  }

  // Searches the whole log, with the lines that log_messages() leaves out.
  bool log_has(std::uint16_t number, const std::string& text) const {
    return log_of(number).find(text) != std::string::npos;
  }

  // One record must equal the data as a whole; other records beside it do no harm.
  bool game_got(std::uint16_t number, const std::string& data) const {
    std::vector<std::string> records = records_of(number, "CHESS", "BOARD");
    return std::find(records.begin(), records.end(), data) != records.end();
  }

  // The list must hold these lines in this order and nothing else: for "2" and "3" the file has to
  // be "2\r\n3\r\n". A missing file never matches.
  bool listed(const std::vector<std::string>& wanted) const {
    std::optional<std::string> list = read_file_bytes(node(1).network_dir + "GBOARD.NET");
    std::string expected;
    for (const std::string& line : wanted) expected += line + "\r\n";
    return list && *list == expected;
  }

  int judge() {
    // The log texts are searched for letter by letter, so they have to keep the spelling the
    // program writes.
    const std::vector<expectation> expected = {
        {"node 1 added nodes 2 and 3 to the systems list of BOARD",
         [&] {
           return listed({"2", "3"});
         }},
        {"node 1's game was told of both",
         [&] { return game_got(1, "Added: 2-0\r\n") && game_got(1, "Added: 3-0\r\n"); }},
        {"node 2 logged its acceptance", [&] { return log_has(2, "REQ sucessfull..."); }},
        {"node 3 logged its acceptance", [&] { return log_has(3, "REQ sucessfull..."); }},
        {"node 2's game received the decoded broadcast", [&] { return game_got(2, UPDATE_TEXT); }},
        {"node 3's game received the decoded broadcast", [&] { return game_got(3, UPDATE_TEXT); }},
        {"node 1's game received node 2's plain update", [&] { return game_got(1, MOVE_TEXT); }},
        {"node 1 refused the join request for the closed game",
         [&] { return log_has(1, "REQ denied(Not REQable)..."); }},
        {"node 3 logged the refusal", [&] { return log_has(3, "REQ Failed..."); }},
        {"the host carried everything, with no dead letter and no failed run",
         [&] { return host_clean_; }},
    };
    chapter("Checks");
    std::size_t met = 0;
    for (const expectation& check : expected) {
      // A failed check does not end the loop, so the user sees the outcome of all of them.
      bool holds = check.holds();
      met += holds ? 1 : 0;
      out_ << (holds ? "  ok      " : "  MISSING ") << check.what << "\n";
    }
    out_ << "\ndemo: " << met << " of " << counted(expected.size(), "check") << " passed"
         << (met == expected.size() ? "" : " - see MISSING above") << "\n";
    return met == expected.size() ? 0 : 1;
  }

  std::string sandbox_;
  std::string tolvar_;
  std::ostream& out_;
  std::vector<sandbox_node> nodes_;
  bool host_clean_ = true;
};

}  // namespace

int run_demo(const std::string& sandbox, const std::string& tolvar, std::ostream& out) {
  return demo(sandbox, tolvar, out).play();
}

}  // namespace tolvar::tools
