/*
 * Walks a node's files as the program would meet them and gathers findings, each pairing a problem
 * with its effect on a run. The path starts at CONFIG.DAT, whose directories lead to the log, the
 * data directory, the network table, the game registry, the systems lists and the files kept by
 * receive runs. A step that yields no usable path ends the walk, because the later paths are built
 * from it. One node_checker object holds the folder, the user and the growing report; run() hands
 * that report out by moving it, so an object serves one run. Contents are read with the rights of
 * this process, while check_access asks separately what the given user may do.
 */
#include "tools/node_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "frame/event_log.h"
#include "frame/host_config.h"
#include "frame/journal.h"
#include "frame/lines.h"
#include "frame/network_selection.h"
#include "frame/node_folder.h"
#include "frame/numbers.h"
#include "frame/paths.h"
#include "frame/remote_text.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/packet_format.h"
#include "packets/packet_writer.h"
#include "receive/receive_journal.h"
#include "receive/receive_progress.h"
#include "receive/undelivered.h"
#include "tools/file_access.h"
#include "tools/text_forms.h"

namespace tolvar::tools {
namespace {

// Takes off one CR LF at the end, so that a console message of the program can stand inside the
// quotes of a finding. Text with any other ending comes back unchanged; the length test keeps
// size() - 2 from wrapping on shorter text.
std::string without_line_end(std::string text) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  return text;
}

std::string in_quotes(std::string_view text) { return "\"" + escaped_preview(text, 200) + "\""; }

// The length of the file at `path`; nothing when nothing is there. What has
// no length of its own (a folder) counts as long enough, and is then found
// unreadable as the program finds it.
std::optional<std::uint64_t> size_of(const std::string& path) {
  std::error_code error;
  // Both calls below take the error_code, so a path that cannot be examined gives a result here
  // and not an exception that would end the whole check.
  std::filesystem::path at = std::filesystem::u8path(path);
  if (!std::filesystem::exists(at, error)) return std::nullopt;
  std::uintmax_t size = std::filesystem::file_size(at, error);
  // The largest value passes the length test in check_config, which leaves it to the read that
  // follows to report the path.
  return error ? UINT64_MAX : static_cast<std::uint64_t>(size);
}

// A finding without its file name: check_registry adds the path when it turns these into findings.
struct line_problem {
  std::size_t line;
  std::string problem;
  std::string effect;
};

// Where the lines of the registry break away from CR LF: the first bare line
// feed (with a count of the others, one finding per file is enough to say
// what happened), a CR not followed by LF, and a last line without an end.
std::vector<line_problem> line_end_problems(std::string_view text) {
  std::vector<line_problem> problems;
  std::size_t line = 1, bare_line_feeds = 0, first_bare = 0, carriage_returns = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r') ++carriage_returns;
    // A CR as the last byte of the text is caught here as well, which is why the test for a
    // missing end after the loop leaves out text that ends in a CR.
    if (text[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n')) {
      problems.push_back({line, "ends in a CR without its LF",
                          "the byte after the CR is taken as its LF and skipped unread"});
    }
    if (text[at] != '\n') continue;
    if (at == 0 || text[at - 1] != '\r') {
      if (bare_line_feeds++ == 0) first_bare = line;
    }
    ++line;
  }
  if (bare_line_feeds > 0) {
    std::string others =
        bare_line_feeds > 1 ? ", and so do " + counted(bare_line_feeds - 1, "more line") : "";
    // No CR anywhere means that no line has the end the program looks for, so the whole file is
    // lost to it. With at least one CR the milder effect is given, where single lines run
    // together.
    std::string effect =
        carriage_returns == 0
            ? "the program reads lines up to CR LF, so the whole file is one line to it: no "
              "game matches, every delivery of game data fails (\"GGR\", \"RCG\") and no join "
              "request is answered"
            : "the program reads lines up to CR LF, so such a line runs into the next one and "
              "the record it is in matches no packet (\"GGR\")";
    // This is added after the loop, behind any lone CR already found, so the problems are not
    // sorted by line number.
    problems.push_back({first_bare, "ends in a bare line feed" + others, effect});
  }
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') {
    problems.push_back({line, "has no CR LF at its end",
                        "the line is read all the same, but a record added after it by a "
                        "program that only appends would run into it"});
  }
  return problems;
}

// A systems-list line the program reads as a node number without passing
// over anything: blanks, an optional sign, digits, blanks.
bool is_plain_number(std::string_view line) {
  // With " -7 " the scan skips the blank, steps over the sign to the digit at 2, finds the digits
  // end at 3 and sees nothing but a blank after it: plain. "12a" fails, since an 'a' follows the
  // digits, and so does a line of blanks, which has no first character to start from.
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  if (line[at] == '+' || line[at] == '-') ++at;
  std::size_t digits_end = line.find_first_not_of("0123456789", at);
  if (digits_end == at) return false;
  return digits_end == std::string_view::npos ||
         line.find_first_not_of(" \t", digits_end) == std::string_view::npos;
}

// What a directory of the node's files is for, and what a run does when it
// cannot be used.
struct directory_use {
  const char* label;
  // Used as the effect of a finding and also joined on after "so " in check_directory, hence a
  // clause without capital or full stop.
  const char* when_missing;
};

// The log directory is the one use whose failure leaves the rest of the check going; a failed data
// directory ends it, and a failed network directory drops that network.
const directory_use LOG_DIRECTORY = {
    "log directory", "every run ends at once with \"Error in logfile!\" on the console"};
const directory_use DATA_DIRECTORY = {
    "data directory",
    "NETWORKS.DAT and Games.xtr are not found: every send ends in \"NUN\" and every received "
    "packet in \"GGM\""};
const directory_use NETWORK_DIRECTORY = {
    "network directory",
    "every packet sent on this network, and every reply, ends the run in \"GBF\""};

class node_checker {
 public:
  node_checker(std::string node_dir, run_user user)
      : node_dir_(std::move(node_dir)), user_(std::move(user)) {}

  // The order follows the dependencies: folder, CONFIG.DAT, log, data directory, then what lies in
  // the data directory. Each early return gives the findings so far. std::move is needed because
  // report_ is a member, which a plain return would copy.
  check_report run() {
    // An empty folder name stands for the current folder, which needs no test of its own.
    if (!node_dir_.empty() && !is_directory(node_dir_)) {
      found(node_dir_, "the folder does not exist", "there is no node here to run the program in");
      return std::move(report_);
    }
    std::optional<std::string> bytes = check_config();
    if (!bytes) return std::move(report_);
    host_config config = parse_host_config(*bytes);
    // check_config has read the file with the rights of this process; this asks whether the user
    // who runs the program could open it for reading and writing.
    check_access(config_path(), access_need::read_write,
                 "the program takes it as missing: every run ends at once with \"CONFIG.DAT not "
                 "found.\"");
    check_access(resolved(config.log_dir) + LOG_FILE_NAME, access_need::read_write,
                 "every run ends at once with \"Error in logfile!\"");
    // The result is dropped on purpose of the flow: nothing checked later is reached through the
    // log directory.
    check_directory(config_path(), "", LOG_DIRECTORY, config.log_dir,
                    shifted_config(*bytes, config_directory::log));
    bool data_ok = check_directory(config_path(), "", DATA_DIRECTORY, config.data_dir,
                                   shifted_config(*bytes, config_directory::data));
    // Without a usable data directory the table, the registry and the node's own folder have no
    // path, and looking for them would repeat one cause as many findings.
    if (!data_ok) return std::move(report_);
    std::string data_dir = resolved(config.data_dir);
    check_access(data_dir, access_need::make_in,
                 "the node's own folder cannot be made there: every receive run ends before any "
                 "effect (\"RNK\", exit status 1)");
    check_access(node_folder(data_dir), access_need::make_in,
                 "no network's own folder can be made there (every receive run ends with \"RNK\") "
                 "and the journal of events is not kept");
    check_access(journal_path(data_dir), access_need::write,
                 "the journal of events is not kept (each run says so on standard error)");
    std::vector<std::string> network_dirs;
    // A configured node number other than 0 makes the data directory itself the one network
    // directory, and NETWORKS.DAT is then neither read nor checked. With 0, the directories come
    // from the records of that table.
    if (config.configured_node != 0) {
      report_.checked.push_back("configured node " + signed16_decimal(config.configured_node));
      network_dirs.push_back(data_dir);
    } else {
      network_dirs = check_networks(data_dir + NETWORKS_FILE_NAME);
    }
    if (config.configured_node == 0) {
      check_access(data_dir + NETWORKS_FILE_NAME, access_need::read_write,
                   "every packet sent, and every join request answered, ends the run in \"NUN\"");
    }
    check_access(data_dir + REGISTRY_FILE_NAME, access_need::read_write,
                 "every packet received ends the run with \"GGM\"");
    check_registry(data_dir + REGISTRY_FILE_NAME);
    // Holds just the directories that passed check_directory, so a network whose directory is
    // already reported gets no further findings about the files in it.
    for (const std::string& network_dir : network_dirs) {
      check_access(network_dir, access_need::make_in,
                   "every packet sent on this network, and every reply, ends the run in \"GBF\"");
      check_access(network_dir + PACKET_FILE_NAME, access_need::write,
                   "every packet sent on this network, and every reply, ends the run in \"GBF\"");
      check_systems_lists(network_dir);
    }
    // Goes by the network folders present under the data directory and not by network_dirs, so
    // undelivered packets are found even when a network's own directory was refused above.
    check_what_waits(data_dir);
    return std::move(report_);
  }

 private:
  void found(const std::string& file, const std::string& problem, const std::string& effect) {
    report_.findings.push_back({file, 0, "", problem, effect});
  }

  void found_in(const std::string& file, const std::string& place, const std::string& problem,
                const std::string& effect) {
    report_.findings.push_back({file, 0, place, problem, effect});
  }

  void found_at_line(const std::string& file, std::size_t line, const std::string& problem,
                     const std::string& effect) {
    report_.findings.push_back({file, line, "", problem, effect});
  }

  // A plain joining of strings, which is why the folder must end in a separator or be empty.
  std::string config_path() const { return node_dir_ + CONFIG_FILE_NAME; }

  // A directory as the program uses it from the node's folder.
  std::string resolved(const std::string& dir) const { return path_from_folder(node_dir_, dir); }

  // CONFIG.DAT's bytes, once it is there, long enough and can be read as
  // the program reads it.
  std::optional<std::string> check_config() {
    // Tests presence, then length, then reading, so that each failure is reported with the message
    // the program would end in. The raw bytes are returned and not the parsed form, because
    // shifted_config has to parse them again one byte off.
    std::string path = config_path();
    std::optional<std::uint64_t> size = size_of(path);
    if (!size) {
      found(path, "missing",
            "every run of the program ends at once with \"CONFIG.DAT not found.\"");
      return std::nullopt;
    }
    // The limit is the end of the last field and not the full read size: a file that reaches
    // exactly CONFIG_FIELDS_END passes.
    if (*size < CONFIG_FIELDS_END) {
      found(path,
            "only " + counted(*size, "byte") + "; the program reads " +
                std::to_string(CONFIG_READ_SIZE) + " and its fields reach byte " +
                std::to_string(CONFIG_FIELDS_END),
            "every run of the program ends at once with \"" +
                without_line_end(config_short_text(static_cast<std::size_t>(*size))) + "\"");
      return std::nullopt;
    }
    std::optional<std::string> bytes = read_file_bytes(path);
    // Both reads must succeed: the first supplies the bytes for the later steps, the second is the
    // reader that yields the program's own view of the file.
    if (!bytes || !read_host_config(path)) {
      found(path, "cannot be read",
            "every run of the program ends at once with \"" +
                without_line_end(config_unreadable_text("<reason>")) + "\"");
      return std::nullopt;
    }
    report_.checked.push_back(CONFIG_FILE_NAME);
    return bytes;
  }

  // The two readings of a CONFIG.DAT directory one byte off its offset:
  // where it would stand had it been written a byte before, and a byte after.
  struct shifted_strings {
    std::string before, after;
    std::size_t offset = 0;
  };

  // Putting a byte in front moves the content up, so the parser at offset N meets the byte that
  // stood at N - 1; dropping the first byte makes it meet the one from N + 1. The content must not
  // be empty, or substr(1) would throw; check_config has made sure of that by its length test.
  static shifted_strings shifted_config(const std::string& bytes, config_directory which) {
    host_config early = parse_host_config(std::string(1, '\0') + bytes);
    host_config late = parse_host_config(std::string_view(bytes).substr(1));
    bool log = which == config_directory::log;
    return {log ? early.log_dir : early.data_dir, log ? late.log_dir : late.data_dir,
            log ? CONFIG_LOG_DIR_OFFSET : CONFIG_DATA_DIR_OFFSET};
  }

  // A directory that is empty or missing at its offset, but whole one byte
  // before or after it, was written one byte off.
  bool report_shift(const std::string& file, const std::string& place, const directory_use& use,
                    const std::string& dir, const shifted_strings& shifted) {
    // Both halves matter: a name without its separator cannot have file names put after it, and a
    // folder that does not exist is no evidence that the shifted reading is the intended one.
    auto usable = [&](const std::string& candidate) {
      return ends_in_separator(candidate) && is_directory(resolved(candidate));
    };
    std::string found_at;
    std::string value;
    // An empty string at the offset with text right after it means the text starts one byte late.
    // That is enough for a finding, whether or not the folder exists.
    if (dir.empty() && !shifted.after.empty()) {
      found_at = std::to_string(shifted.offset + 1);
      // In the other case the text starts one byte early and the program loses its first
      // character: "/data/" written at 9 for a field at 10 reads as "data/", 6 characters against
      // 5. The length test rules out a NUL just before the field, and !usable(dir) spares a
      // directory that works as it is. At offset 0 there is no byte before.
      value = shifted.after;
    } else if (shifted.offset > 0 && shifted.before.size() == dir.size() + 1 &&
               usable(shifted.before) && !usable(dir)) {
      found_at = std::to_string(shifted.offset - 1);
      value = shifted.before;
    } else {
      return false;
    }
    found_in(file, place,
             std::string(use.label) + " " + in_quotes(value) + " begins at offset " + found_at +
                 ", one byte off its offset " + std::to_string(shifted.offset) +
                 ", where the program reads " + in_quotes(dir),
             use.when_missing);
    return true;
  }

  bool check_directory(const std::string& file, const std::string& place, const directory_use& use,
                       const std::string& dir, const shifted_strings& shifted) {
    // A shift explains an empty or missing directory, so it is reported alone and the tests below
    // are skipped.
    if (report_shift(file, place, use, dir, shifted)) return false;
    std::string label = use.label;
    if (dir.empty()) {
      found_in(file, place, label + " is empty",
               "file names stand alone, so its files are looked for in the folder the program "
               "runs in");
      return false;
    }
    // A missing separator and a missing folder are separate faults of the value, so both can be
    // reported in one pass; true comes back when neither is found.
    bool ok = true;
    if (!ends_in_separator(dir)) {
      found_in(
          file, place,
          label + " " + in_quotes(dir) + " does not end in " + std::string(separators_in_words()),
          "file names are put straight after it, so " + std::string(use.when_missing));
      ok = false;
    }
    if (!is_directory(resolved(dir))) {
      found_in(file, place, label + " " + in_quotes(dir) + " does not exist", use.when_missing);
      ok = false;
    }
    return ok;
  }

  // Returns the directories that can be used, resolved from the node's folder; the caller looks
  // for packet files and systems lists in those. An empty result means that the table gave none.
  std::vector<std::string> check_networks(const std::string& path) {
    const std::string not_found =
        "every packet sent, and every join request answered, ends the run in \"NUN\"";
    std::optional<std::string> table = read_file_bytes(path);
    if (!table) {
      found(path, "missing", not_found);
      return {};
    }
    std::vector<network_record> entries = network_records(*table);
    if (entries.empty()) {
      found(path, "holds no complete " + std::to_string(NETWORK_RECORD_SIZE) + "-byte record",
            not_found);
      return {};
    }
    // Bytes left over do not stop the check: the whole records before them are still examined.
    if (std::size_t rest = table->size() % NETWORK_RECORD_SIZE; rest != 0) {
      found(path, counted(rest, "byte") + " after the last whole record",
            "they are not a record; a net number past the last whole record selects the last");
    }
    std::vector<std::string> directories;
    for (std::size_t index = 0; index < entries.size(); ++index) {
      const network_record& entry = entries[index];
      // The offset in the table follows from the index, which relies on network_records giving the
      // whole records in table order.
      std::size_t at = index * NETWORK_RECORD_SIZE;
      std::string place =
          "record " + std::to_string(index) + " (offset " + std::to_string(at) + ")";
      // The record is cut out before it is read one byte off, so the reading from a byte earlier
      // meets the NUL put in front and not the last byte of the record before it.
      std::string_view record = std::string_view(*table).substr(at, NETWORK_RECORD_SIZE);
      shifted_strings shifted{
          parse_network_record(std::string(1, '\0') + std::string(record)).directory,
          parse_network_record(record.substr(1)).directory, NETWORK_DIR_OFFSET};
      // Without its NUL the directory string runs on into the node number, so testing whether such
      // a folder exists would say nothing. The node number itself is still checked below.
      if (!directory_ends_in_field(entry)) {
        found_in(path, place,
                 "network directory has no NUL before the node number at offset " +
                     std::to_string(NETWORK_NODE_OFFSET),
                 "the program reads the node number's bytes, and what follows, as part of the "
                 "directory");
      } else if (check_directory(path, place, NETWORK_DIRECTORY, entry.directory, shifted)) {
        directories.push_back(resolved(entry.directory));
      }
      if (entry.node == 0) {
        found_in(path, place, "node number is 0",
                 "a packet to node 0 cannot be told from a broadcast");
      }
    }
    report_.checked.push_back(std::string(NETWORKS_FILE_NAME) + " with " +
                              counted(entries.size(), "network"));
    return directories;
  }

  // Tests length alone, shared by the game ID and the game type. A name of exactly NAME_MAX_LENGTH
  // characters passes.
  void check_name(const std::string& path, std::size_t number, const registry_line& line,
                  const std::string& label) {
    if (line.text.empty()) {
      found_at_line(path, number, label + " is empty", "this record matches no packet");
    } else if (line.text.size() > NAME_MAX_LENGTH) {
      found_at_line(path, number,
                    label + " " + in_quotes(line.text) + " has " +
                        std::to_string(line.text.size()) +
                        " characters; a packet carries at most " + std::to_string(NAME_MAX_LENGTH),
                    "this record matches no packet");
    }
  }

  void check_record(const std::string& path, std::string_view text, const registry_record& record) {
    // A record keeps byte offsets into the text; this turns them into the line numbers an editor
    // shows. The caller passes complete records, so indexes 0 to 3 are filled.
    auto number = [&](std::size_t line) {
      return editor_line_number(text, record.lines[line].offset);
    };
    check_name(path, number(0), record.lines[0], "game ID");
    check_name(path, number(1), record.lines[1], "game type");
    std::string_view flags = record.req_flags();
    if (meaning_of(flags) == req_flags_meaning::none) {
      found_at_line(path, number(2), "REQ flags " + in_quotes(flags) + " are not 00, 01, 10 or 11",
                    "join requests for this game are ignored: nothing is answered");
    }
    std::string inbound(record.inbound_file());
    // The three cases go from the value to the folder to the file, and the first that applies is
    // the one reported, so a missing folder does not also appear as a refused file.
    if (inbound.empty()) {
      found_at_line(path, number(3), "game inbound file is empty",
                    "game data for it is not delivered (\"RCG\")");
    } else if (!is_directory(folder_of(resolved(inbound)))) {
      found_at_line(path, number(3),
                    "game inbound folder " + in_quotes(folder_of(inbound)) + " does not exist",
                    "game data for it is not delivered (\"RGD\")");
    } else {
      // This finding is filed under the inbound file and not under the registry, so the effect has
      // to name the game it belongs to.
      check_access(resolved(inbound), access_need::write,
                   "game data for " + std::string(record.game_id()) + "/" +
                       std::string(record.game_type()) +
                       " is not delivered (\"RGD\") and is kept as undelivered");
    }
  }

  void check_registry(const std::string& path) {
    std::optional<std::string> text = read_file_bytes(path);
    if (!text) {
      found(path, "missing", "every packet received ends the run with \"GGM\"");
      return;
    }
    // Line ends come first because they can be the cause of the record findings that follow: lines
    // that run together shift what the reader takes for the fields.
    for (const line_problem& problem : line_end_problems(*text)) {
      found_at_line(path, problem.line, problem.problem, problem.effect);
    }
    std::set<std::pair<std::string, std::string>> seen;
    std::size_t records = 0;
    registry_reader reader(*text);
    for (registry_record record; reader.next(record); ++records) {
      std::size_t first_line = editor_line_number(*text, record.lines[0].offset);
      if (!record.complete()) {
        found_at_line(path, first_line,
                      "record is incomplete: " + std::to_string(record.line_count) + " of its " +
                          std::to_string(REGISTRY_RECORD_LINES) +
                          " lines (game ID, game type, REQ flags, game inbound file)",
                      "the record is not used");
        continue;
      }
      check_record(path, *text, record);
      // Names are compared in upper case, so "Chess" and "CHESS" count as one game, and the
      // message shows the upper-case form. An incomplete record has been left by then and does not
      // enter the set, so a complete one after it is not called a repeat.
      std::string id(record.game_id()), type(record.game_type());
      upcase(id);
      upcase(type);
      if (!seen.insert({id, type}).second) {
        found_at_line(
            path, first_line,
            "game " + shown_remote(id) + "/" + shown_remote(type) + " is registered again",
            "the first record wins; this one is never used");
      }
    }
    report_.checked.push_back(std::string(REGISTRY_FILE_NAME) + " with " +
                              counted(records, "game"));
  }

  // Access is asked for reading and writing: a broadcast reads the list, and a granted join
  // request adds to it.
  void check_systems_list(const std::string& path) {
    check_access(path, access_need::read_write,
                 "a broadcast for this game type ends in \"SPL\", and a join request granted is "
                 "answered as failed (\"RNR\")");
    std::optional<std::string> text = read_file_bytes(path);
    if (!text) {
      found(path, "cannot be read", "a broadcast for this game type ends in \"SPL\"");
      return;
    }
    if (text->empty()) {
      found(path, "holds no node", "a broadcast for this game type ends in \"SPL\"");
      return;
    }
    // The lines are read as the program reads them: a bare line feed or a
    // lone CR ends a line as CR LF does.
    systems_list_reader reader(*text);
    // A line that is not a plain number does not stop the reading. The effect gives the node
    // number the program would get from that line, which may be a node nobody meant to list.
    for (std::string_view line; reader.next(line);) {
      if (!is_plain_number(line)) {
        found_at_line(path, reader.line_number(), in_quotes(line) + " is not a node number",
                      "the program reads it as node " + std::to_string(read_number(line)));
      }
    }
  }

  // What receive runs could not deliver and kept in each network's own
  // folder, and runs that were cut off and not taken up yet; and what an
  // earlier version left in the data directory itself.
  void check_what_waits(const std::string& data_dir) {
    // The data directory itself is searched first, for files of an earlier version; the loop then
    // takes the folder of each network, where such files are kept now.
    check_files_in(data_dir, true);
    for (const std::string& name : network_folder_names(data_dir)) {
      std::string folder = node_folder(data_dir) + name + separator_for(data_dir);
      check_files_in(folder, false);
      std::size_t finished = 0;
      // The journal is read through to count the contents marked finished; the count goes into the
      // closing line when the read succeeds.
      bool read = read_received_lines(journal_path(folder), [&](const received_line& line) {
        if (line.kind == JOURNAL_FINISHED) ++finished;
      });
      if (read) {
        report_.checked.push_back(counted(finished, "file") + " received in " + folder);
      } else {
        found(journal_path(folder), "cannot be read",
              "every receive run on this network ends with \"RNK\" before it does anything");
      }
    }
  }

  void check_files_in(const std::string& folder, bool left_by_earlier_version) {
    std::vector<std::string> names = regular_files_in(folder);
    // Explains the old place of a file and names the new one; for a network's own folder it is
    // empty and adds nothing to the text.
    const std::string moved =
        left_by_earlier_version
            ? "; left here by an earlier version, which kept it in the data directory: the "
              "program now keeps it in " +
                  node_folder(folder) + "NET<net>/ and no longer looks here"
            : "";
    for (const std::string& name : names) {
      std::string path = folder + name;
      // rfind with position 0 looks at the start of the name alone, so a prefix further inside
      // does not match. Files with none of the three prefixes are passed over.
      if (name.rfind(UNDELIVERED_FILE_PREFIX, 0) == 0) {
        check_undelivered(path, moved);
      } else if (name.rfind(DAMAGED_FILE_PREFIX, 0) == 0) {
        found(path, "the damaged rest of an inbound file",
              "its packets could not be told apart; look at it with tolvar-dump" + moved);
      } else if (name.rfind(PROGRESS_FILE_PREFIX, 0) == 0) {
        // Three cases: a file of an earlier version is not taken up by any run, one with a
        // readable note is resumed, and one without is left while its content is handled from the
        // start.
        found(path, "the progress of a receive run that was cut off or stopped",
              left_by_earlier_version
                  ? "left by an earlier version; no run takes it up, and it may be removed"
              : holds_progress_note(path)
                  ? "the next run of the same content, under any name, takes it up where it "
                    "stopped"
                  : "its note is of an earlier version, or it holds none: no run takes it up, "
                    "the next run of the same content handles it as if none had begun it");
      }
    }
  }

  void check_undelivered(const std::string& path, const std::string& moved) {
    std::string bytes = read_file_bytes(path).value_or("");
    std::map<std::string, std::size_t> by_game;
    std::size_t packets = 0;
    // The loop moves from packet to packet by taken.next. At damage it breaks before the
    // increment, so the count covers the packets that could be read up to there.
    for (std::size_t offset = 0; offset < bytes.size(); ++packets) {
      taken_packet taken = take_packet(bytes, offset, packet_layout::inbound);
      if (taken.damage != packet_damage::none) break;
      ++by_game[shown_remote(field_string(taken.value.game.game_id)) + "/" +
                shown_remote(field_string(taken.value.game.game_type))];
      offset = taken.next;
    }
    std::string games;
    // The map gives the games in name order: two packets for A/X and one for B/Y become "A/X 2,
    // B/Y 1".
    for (const auto& [game, count] : by_game) {
      games += (games.empty() ? "" : ", ") + game + " " + std::to_string(count);
    }
    found(path,
          counted(packets, "undelivered packet") + " kept here" +
              (games.empty() ? "" : " (" + games + ")"),
          "they reach their games when the file is received again once the cause is mended "
          "(move it aside, then tolvar FILE .<net>)" +
              moved);
  }

  void check_systems_lists(const std::string& network_dir) {
    std::vector<std::string> names = regular_files_in(network_dir);
    // Other files in the network directory are dropped before the count, so the closing line
    // speaks of systems lists alone.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) { return !names_systems_list(name); }),
                names.end());
    for (const std::string& name : names) check_systems_list(network_dir + name);
    report_.checked.push_back(counted(names.size(), "systems list") + " in " + network_dir);
  }

  // A path that the program opens as `need` says, as the user that runs it.
  void check_access(const std::string& path, access_need need, const std::string& effect) {
    // An empty answer means the user may open the path as needed; any other text says why not and
    // becomes the problem of the finding.
    std::string refused = refusal(user_, path, need);
    if (!refused.empty()) found(path, refused, effect);
  }

  std::string node_dir_;
  run_user user_;
  check_report report_;
};

}  // namespace

std::string check_finding::where() const {
  // A line number takes precedence over a place, giving "Games.xtr:5" or "NETWORKS.DAT record 0
  // (offset 0)"; with neither, the file name stands alone.
  if (line != 0) return file + ":" + std::to_string(line);
  if (!place.empty()) return file + " " + place;
  return file;
}

check_report check_node(const std::string& node_dir, const run_user& user) {
  // The checker is a temporary used for this one call, which suits run(), since that moves the
  // report out of it.
  return node_checker(node_dir, user).run();
}

}  // namespace tolvar::tools
