// tolvar-node: a node's configuration by field name. Writes CONFIG.DAT,
// NETWORKS.DAT, Games.xtr and the systems lists through the core's own
// writers, each file whole, and shows what the program will make of them.

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "frame/append.h"
#include "frame/content_digest.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/network_selection.h"
#include "frame/node_folder.h"
#include "frame/numbers.h"
#include "frame/paths.h"
#include "frame/run_files.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "games/systems_list.h"
#include "packets/packet_format.h"
#include "receive/receive_journal.h"
#include "tools/file_access.h"
#include "tools/node_view.h"
#include "tools/text_forms.h"
#include "tools/tool_args.h"

namespace {

using namespace tolvar;
using namespace tolvar::tools;

std::string help_text() {
  using std::to_string;
  // The offsets and limits are put in from the constants the commands check against, so the text
  // follows when a field changes. The exit statuses at its end rest on which of usage_error and
  // tool_failure a command throws.
  return "Usage: tolvar-node COMMAND [NODEDIR] OPTIONS...\n"
         "\n"
         "Writes and shows a node's configuration by field name. NODEDIR is the\n"
         "folder the program runs in, where CONFIG.DAT lies (the current folder by\n"
         "default); relative directories in the node's files are taken from there.\n"
         "\n"
         "  init [NODEDIR] --log-dir DIR --data-dir DIR [--node N]\n"
         "      write CONFIG.DAT: the log directory (offset " +
         to_string(CONFIG_LOG_DIR_OFFSET) + ", at most " + to_string(CONFIG_LOG_DIR_MAX) +
         "\n"
         "      characters), the data directory (offset " +
         to_string(CONFIG_DATA_DIR_OFFSET) + ", at most " + to_string(CONFIG_DATA_DIR_MAX) +
         ") and the\n"
         "      configured node number (offset " +
         to_string(CONFIG_NODE_OFFSET) +
         "; 0, the default, takes each\n"
         "      network's node number from NETWORKS.DAT). An existing CONFIG.DAT\n"
         "      keeps every other byte.\n"
         "  net add [NODEDIR] --dir DIR --node N [--name NAME]\n"
         "      append a record to NETWORKS.DAT in the data directory: the network\n"
         "      directory (at most " +
         to_string(NETWORK_DIR_MAX) +
         " characters), this node's number there, and the\n"
         "      network's name (at most " +
         to_string(NETWORK_NAME_MAX) +
         " characters).\n"
         "  net list [NODEDIR]\n"
         "  game add [NODEDIR] --id ID --type TYPE --flags FLAGS --inbound PATH\n"
         "      append a record to Games.xtr: ID and TYPE of at most " +
         to_string(NAME_MAX_LENGTH) +
         " characters,\n"
         "      REQ flags 00, 01, 10 or 11 (first: open to join requests, second:\n"
         "      hosted here), the game inbound file.\n"
         "  game remove [NODEDIR] --id ID --type TYPE\n"
         "  game list [NODEDIR]\n"
         "  list add|remove [NODEDIR] --type TYPE --node N [--net NUMBER]\n"
         "  list show [NODEDIR] --type TYPE [--net NUMBER]\n"
         "      the systems list G<TYPE>.NET of the network NUMBER (0 by default).\n"
         "  journal list [NODEDIR] [--net NUMBER]\n"
         "      what receive runs on the network NUMBER (0 by default) worked through\n"
         "      and kept, from the journal TOLVAR/NET<NUMBER>/" +
         std::string(RECEIVED_JOURNAL_NAME) +
         " of the data directory:\n"
         "      each content by its SHA-256, each kept packet with where it came from.\n"
         "  journal forget [NODEDIR] --content DIGEST [--net NUMBER]\n"
         "      forget that the content DIGEST was received, so that a file of it is\n"
         "      worked through again, in full, when it is handed over next.\n"
         "  show [NODEDIR] [--json]\n"
         "      every field the program reads, with its offset, and every network\n"
         "      and game record, with what the program makes of it.\n"
         "\n"
         "  -h, --help  show this text\n"
         "  --version   show the version\n"
         "\n"
         "Every value is checked before anything is written, and every file is\n"
         "written whole: to a new file beside it, then renamed over it.\n"
         "\n"
         "Exit status: 0 on success, 1 when a file cannot be read or written, 2 for\n"
         "a usage mistake or a value the node's files cannot hold.\n";
}

constexpr const char* TOOL = "tolvar-node";

// A directory string as the host's files hold it: ending in a separator, no longer
// than its field.
std::string checked_directory(const std::string& what, const std::string& dir, std::size_t longest,
                              std::size_t offset, const char* file) {
  // Comes first because the later messages quote the value and the separator test needs a last
  // character to look at.
  if (dir.empty()) throw usage_error{what + " is empty"};
  // File names are joined to the directory without anything between them, so "logs" would give a
  // name beginning with "logs" and not a file inside that folder. The value is refused and not
  // corrected; the message spells out the form to give.
  if (!ends_in_separator(dir)) {
    throw usage_error{
        what + " '" + dir + "' does not end in " + std::string(separators_in_words()) +
        ": file names are put straight after it; give '" + dir + separator_for(dir) + "'"};
  }
  // A length equal to the limit is accepted. The offset and file name are passed in for this
  // message alone, so that the user can find the field.
  if (dir.size() > longest) {
    throw usage_error{what + " '" + dir + "' has " + std::to_string(dir.size()) +
                      " characters; its field at offset " + std::to_string(offset) + " of " + file +
                      " holds at most " + std::to_string(longest)};
  }
  // A NUL ends a directory string in these files, so the part after it would be lost when the
  // field is read back.
  if (dir.find('\0') != std::string::npos) throw usage_error{what + " holds a NUL"};
  return dir;
}

// The callers choose the lower bound: init allows 0, which means that NETWORKS.DAT supplies the
// number, while the others start at 1. The upper bound of 65535 is what keeps the cast to 16 bits
// from changing the value.
std::uint16_t node_value(const std::string& text, unsigned long lowest) {
  return static_cast<std::uint16_t>(number_option(text, lowest, 65535, "a node number"));
}

std::string checked_name(const std::string& what, const std::string& value) {
  // The length comes first, so that value[0] further down has a character to read.
  if (value.empty() || value.size() > NAME_MAX_LENGTH) {
    throw usage_error{what + " '" + value + "' has " + std::to_string(value.size()) +
                      " characters; a packet carries 1 to " + std::to_string(NAME_MAX_LENGTH)};
  }
  for (char c : value) {
    // The cast matters where char is signed: a byte such as 0xE4 would be -28 there, less than a
    // blank, and be refused as a control character. As unsigned it is 228 and passes.
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) {
      throw usage_error{what + " holds a control character"};
    }
  }
  // In the registry a line that begins with ';' is skipped as a comment, so a record with such a
  // name would be read one line out of step.
  if (value[0] == ';') throw usage_error{what + " begins with ';', which makes its line a comment"};
  return value;
}

std::string required(const parsed_arguments& parsed, const std::string& option,
                     const std::string& command) {
  // Refuses an option that was not given. Whether the text given is acceptable, empty text
  // included, is left to the caller; the command name is there for the message.
  std::optional<std::string> value = parsed.value(option);
  if (!value) throw usage_error{command + " needs " + option};
  return *value;
}

// The node folder: the one operand, or the current folder.
node_view view_of(const parsed_arguments& parsed, const std::string& command) {
  // A second operand is refused, since it could be a mistyped option value that would otherwise be
  // ignored. With no operand the folder is the empty string, which stands for the current folder
  // throughout.
  if (parsed.operands.size() > 1) throw usage_error{command + " takes one NODEDIR"};
  return node_view(parsed.operands.empty() ? "" : as_directory(parsed.operands[0]));
}

void write_whole(const std::string& path, const std::string& bytes) {
  // Expects the complete new content, because the old file is replaced and not added to. Callers
  // therefore finish their checks and build the whole text first; a failure here is a
  // tool_failure, since the values themselves were in order.
  if (!replace_file(path, bytes)) throw tool_failure("cannot write " + path);
}

void warn_unless_folder(const node_view& node, const std::string& what, const std::string& dir) {
  // Warns and lets the command go on, so a node can be configured before its folders are made. The
  // message goes to standard error and leaves the result line on standard output alone.
  if (!is_directory(node.resolved(dir))) {
    std::cerr << TOOL << ": warning: " << what << " " << dir << " does not exist yet\n";
  }
}

// Options are checked first, then the node folder, then the layout; the write comes last, so a
// refused value leaves CONFIG.DAT as it was.
int init_command(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--log-dir", option_value::required},
                                                   {"--data-dir", option_value::required},
                                                   {"--node", option_value::required}});
  node_view node = view_of(parsed, "init");
  // Starts from the defaults of host_config and not from the file on disk. An init without --node
  // therefore lays out the default number, even where CONFIG.DAT held another one before.
  host_config config;
  config.log_dir = checked_directory("the log directory", required(parsed, "--log-dir", "init"),
                                     CONFIG_LOG_DIR_MAX, CONFIG_LOG_DIR_OFFSET, CONFIG_FILE_NAME);
  config.data_dir =
      checked_directory("the data directory", required(parsed, "--data-dir", "init"),
                        CONFIG_DATA_DIR_MAX, CONFIG_DATA_DIR_OFFSET, CONFIG_FILE_NAME);
  // The lower bound of 0 is allowed here alone, as the way to say that each network has its own
  // number.
  if (std::optional<std::string> given = parsed.value("--node")) {
    config.configured_node = node_value(*given, 0);
  }
  // Tested before the write so that a mistyped folder is named as the cause. An empty folder is
  // the current one and needs no test.
  if (!node.folder().empty() && !is_directory(node.folder())) {
    throw tool_failure("the folder " + node.folder() + " does not exist");
  }
  // The old bytes go into the layout as its base, which is how the bytes outside the three fields
  // are kept. Whether there were any also decides between "updated" and "wrote" at the end.
  std::optional<std::string> existing = read_file_bytes(node.config_path());
  std::optional<std::string> bytes = lay_out_config(config, existing.value_or(""));
  if (!bytes) throw usage_error{"a directory does not fit its field"};
  warn_unless_folder(node, "the log directory", config.log_dir);
  warn_unless_folder(node, "the data directory", config.data_dir);
  write_whole(node.config_path(), *bytes);
  std::cout << (existing ? "updated " : "wrote ") << node.config_path() << "\n";
  return 0;
}

int net_add(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--dir", option_value::required},
                                                   {"--node", option_value::required},
                                                   {"--name", option_value::required}});
  node_view node = view_of(parsed, "net add");
  network_record record;
  record.directory =
      checked_directory("the network directory", required(parsed, "--dir", "net add"),
                        NETWORK_DIR_MAX, NETWORK_DIR_OFFSET, NETWORKS_FILE_NAME);
  // Starts at 1, because a packet to node 0 could not be told from a broadcast.
  record.node = node_value(required(parsed, "--node", "net add"), 1);
  record.name = parsed.value("--name").value_or("");
  if (record.name.size() > NETWORK_NAME_MAX) {
    throw usage_error{"the network name has " + std::to_string(record.name.size()) +
                      " characters; its field holds at most " + std::to_string(NETWORK_NAME_MAX)};
  }
  std::string path = node.networks_path();
  std::string table = read_file_bytes(path).value_or("");
  // Records are found by index times record size, so a new one has to begin on such a boundary.
  // After 3 stray bytes it would be read from 3 bytes too early, with its fields out of place.
  if (std::size_t rest = table.size() % NETWORK_RECORD_SIZE; rest != 0) {
    throw tool_failure(path + " ends in " + counted(rest, "byte") +
                       " that are not a whole record; mend it first");
  }
  std::optional<std::string> bytes = lay_out_network_record(record);
  if (!bytes) throw usage_error{"a field does not fit"};
  warn_unless_folder(node, "the network directory", record.directory);
  // The table is written again as a whole with the new record at its end, so the numbers of the
  // networks already there do not change.
  write_whole(path, table + *bytes);
  // The size is that of the table before the addition, so the quotient is the index of the new
  // record: after two records it is net 2, counted from 0.
  std::cout << "net " << table.size() / NETWORK_RECORD_SIZE << ": " << record.directory << ", node "
            << record.node << "\n";
  return 0;
}

int net_list(const std::vector<std::string>& args) {
  node_view node = view_of(parse_arguments(args, {}), "net list");
  std::vector<network_record> records = node.networks();
  // The number shown is the position of the record in the table, counted from 0, the same number
  // that --net takes in the list commands.
  for (std::size_t net = 0; net < records.size(); ++net) {
    std::cout << "net " << net << "  node " << records[net].node << "  " << records[net].directory;
    if (!records[net].name.empty()) std::cout << "  (" << records[net].name << ")";
    std::cout << "\n";
  }
  return 0;
}

int game_add(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--id", option_value::required},
                                                   {"--type", option_value::required},
                                                   {"--flags", option_value::required},
                                                   {"--inbound", option_value::required}});
  node_view node = view_of(parsed, "game add");
  std::string id = checked_name("the game ID", required(parsed, "--id", "game add"));
  std::string type = checked_name("the game type", required(parsed, "--type", "game add"));
  std::string flags = required(parsed, "--flags", "game add");
  // Checked here because the program answers no join request for a game whose flags have no
  // meaning to it.
  if (meaning_of(flags) == req_flags_meaning::none) {
    throw usage_error{"REQ flags '" + flags + "' are not 00, 01, 10 or 11"};
  }
  std::string inbound = required(parsed, "--inbound", "game add");
  // The length 3 is needed to get the NUL into the set; built from the literal alone, the string
  // would end before it. A line break inside the path would make further lines in the registry and
  // push later records out of step.
  if (inbound.empty() || inbound.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    throw usage_error{"the game inbound file must be one line"};
  }
  std::string path = node.registry_path();
  std::string text = read_file_bytes(path).value_or("");
  // The new record is put straight after the text, so the last line must be closed or the two
  // would become one line. An empty registry needs no line end, and the size test keeps size() - 2
  // from wrapping on a single byte.
  if (!text.empty() && (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)) {
    throw tool_failure(path +
                       " does not end in CR LF, so a record added after it would be misread; "
                       "tolvar-check tells what to mend");
  }
  // The program uses the first record of a game, so a second one would have no effect. Refusing it
  // here keeps the user from believing that the new flags or path are in force.
  if (find_registry_record(text, id, type)) {
    throw tool_failure(id + "/" + type + " is registered in " + path + " already");
  }
  // A missing folder is a warning and not an error: the record is valid and begins to work once
  // the folder exists.
  if (!is_directory(folder_of(node.resolved(inbound)))) {
    std::cerr << TOOL << ": warning: the folder of " << inbound
              << " does not exist; game data for it is not delivered until it does\n";
  }
  write_whole(path, text + lay_out_registry_record(id, type, flags, inbound));
  std::cout << id << "/" << type << " registered in " << path << " (" << flags_in_words(flags)
            << ")\n";
  return 0;
}

int game_remove(const std::vector<std::string>& args) {
  parsed_arguments parsed =
      parse_arguments(args, {{"--id", option_value::required}, {"--type", option_value::required}});
  node_view node = view_of(parsed, "game remove");
  // The names are taken as given, without checked_name, so a record whose name breaks those rules
  // can still be named and removed.
  std::string id = required(parsed, "--id", "game remove");
  std::string type = required(parsed, "--type", "game remove");
  std::string path = node.registry_path();
  std::optional<std::string> text = read_file_bytes(path);
  if (!text) throw tool_failure("cannot read " + path);
  std::optional<registry_record> found = find_registry_record(*text, id, type);
  if (!found) throw tool_failure(id + "/" + type + " is not registered in " + path);
  // Cuts the bytes from the start of the record's first line up to its end and joins the rest
  // unchanged. For a record at bytes 40 to 89, bytes 0 to 39 and those from 90 on are kept. One
  // call removes one record, so a game registered twice needs a second call.
  std::size_t from = found->lines[0].offset;
  write_whole(path, text->substr(0, from) + text->substr(found->end));
  std::cout << id << "/" << type << " removed from " << path << "\n";
  return 0;
}

int game_list(const std::vector<std::string>& args) {
  node_view node = view_of(parse_arguments(args, {}), "game list");
  for (const shown_game& game : node.games()) {
    std::cout << game.id << "/" << game.type << "  " << game.flags << " ("
              << flags_in_words(game.flags) << ")  " << game.inbound << "\n";
  }
  return 0;
}

// What the three list commands share once their options are resolved: the node, the checked game
// type for messages, and the path of the list file.
struct list_command {
  node_view node;
  std::string type;
  std::string path;
};

list_command systems_list_of(const parsed_arguments& parsed, const std::string& command) {
  node_view node = view_of(parsed, command);
  std::string type = checked_name("the game type", required(parsed, "--type", command));
  std::int16_t net = 0;
  if (std::optional<std::string> given = parsed.value("--net")) {
    // The upper bound is the largest value of a signed 16-bit number, so the cast keeps the value;
    // a negative number is refused by the lower bound.
    net = static_cast<std::int16_t>(number_option(*given, 0, 32767, "a net number"));
  }
  // The list lies in the network's directory, so the network has to be looked up first. Without a
  // result there is no directory to put the file name after.
  std::optional<std::string> dir = node.network_dir(net);
  if (!dir)
    throw tool_failure("no network " + std::to_string(net) + ": " + node.networks_path() +
                       " holds no whole record");
  // The directory may be relative, and is taken from the node's folder before the file name is
  // added, so the command finds the same list from wherever it is started.
  std::string path = systems_list_path(node.resolved(*dir), type);
  return {node, type, path};
}

// Shared by list add and list remove. list show states its own set without --node, since it names
// no node.
const std::vector<option_form> LIST_OPTIONS = {{"--type", option_value::required},
                                               {"--node", option_value::required},
                                               {"--net", option_value::required}};

int list_add(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, LIST_OPTIONS);
  list_command list = systems_list_of(parsed, "list add");
  std::uint16_t node = node_value(required(parsed, "--node", "list add"), 1);
  // Tested and appended under the list's one lock, as the program adds a
  // node, so that a join granted meanwhile cannot list it twice.
  append_setup setup;
  // Set before locked_file receives the setup. It tells the user that the list held an unfinished
  // entry, because the file then changes by more than the one line asked for.
  setup.on_repair = [](const std::string& path, const torn_entry& cut) {
    std::cerr << TOOL << ": cut back an unfinished entry of " << cut.found << " of " << cut.length
              << " bytes at offset " << cut.start << " of " << path << "\n";
  };
  {
    // The inner block bounds the life of the lock: it covers the read, the test and the append,
    // and ends before the flush and the removal of notes below.
    locked_file file(list.path, setup);
    // Opening and locking report through the state and not by an exception, so it must be looked
    // at before the file is used.
    if (file.state() != append_result::appended) {
      throw tool_failure("cannot open and lock " + list.path);
    }
    // Read after the lock is held; a text read earlier could miss a node added in between. A list
    // that does not exist yet counts as empty and is begun by the append.
    std::string text = read_file_bytes(list.path).value_or("");
    for (std::uint16_t listed : systems_list_nodes(text)) {
      if (listed == node) {
        throw tool_failure("node " + std::to_string(node) + " is in " + list.path + " already");
      }
    }
    // The entry is made from the text just read as well as the node, so that text must still be
    // what the file holds. This is a second reason to keep the lock from the read to the append.
    if (file.append(systems_list_entry_after(text, node)) != append_result::appended) {
      throw tool_failure("cannot append to " + list.path);
    }
  }
  // As a run ends: the line is on disk before it is reported, and no note
  // of ours stays beside the host's list once the lock is gone.
  std::string failed;
  // A failure ends the command before the success line and before the notes are removed, so the
  // user is not told of a node that may not be on disk.
  if (!flush_written_files(&failed)) {
    throw tool_failure("cannot flush " + failed + ": " + std::strerror(errno));
  }
  remove_settled_notes();
  std::cout << "node " << node << " added to " << list.path << "\n";
  return 0;
}

int list_remove(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, LIST_OPTIONS);
  list_command list = systems_list_of(parsed, "list remove");
  std::uint16_t node = node_value(required(parsed, "--node", "list remove"), 1);
  std::optional<std::string> text = read_file_bytes(list.path);
  if (!text) throw tool_failure("cannot read " + list.path);
  std::string kept;
  std::size_t removed = 0;
  // Lines are compared by the number the program reads in them and not by their text, so " 7" and
  // "7" both go, and a node listed twice is removed in one call. The number asked for is at least
  // 1, so a line that reads as 0 stays.
  systems_list_reader reader(*text);
  for (std::string_view line; reader.next(line);) {
    if (read_number(line) == node) {
      ++removed;
    } else {
      // The text of a kept line is copied as it stands, but its end is written as CR LF whatever
      // it was before.
      kept.append(line).append("\r\n");
    }
  }
  // Tested before the write, so a list without the node is left untouched. Removing the last node
  // is allowed and writes an empty list, which tolvar-check then reports as holding no node.
  if (removed == 0) throw tool_failure("node " + std::to_string(node) + " is not in " + list.path);
  write_whole(list.path, kept);
  std::cout << "node " << node << " removed from " << list.path << "\n";
  return 0;
}

int list_show(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(
      args, {{"--type", option_value::required}, {"--net", option_value::required}});
  list_command list = systems_list_of(parsed, "list show");
  std::optional<std::string> text = read_file_bytes(list.path);
  // A missing list is an error here and not an empty result, because a broadcast for the game type
  // fails on it.
  if (!text)
    throw tool_failure("cannot read " + list.path + " (a broadcast for " + list.type +
                       " ends in \"SPL\")");
  std::cout << list.path << ":";
  for (std::uint16_t node : systems_list_nodes(*text)) std::cout << " " << signed16_decimal(node);
  std::cout << "\n";
  return 0;
}

// The journal of the network --net names (0 by default).
std::string journal_of(const parsed_arguments& parsed, const node_view& node) {
  // The journal lies under the data directory, so its path comes from CONFIG.DAT and the number
  // alone. NETWORKS.DAT is not consulted, which lets the journal of a network that has no record
  // there be named as well.
  std::int16_t net = 0;
  if (std::optional<std::string> given = parsed.value("--net")) {
    net = static_cast<std::int16_t>(number_option(*given, 0, 32767, "a net number"));
  }
  return journal_path(network_folder(node.resolved(node.config().data_dir), net));
}

int journal_list(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--net", option_value::required}});
  node_view node = view_of(parsed, "journal list");
  std::string path = journal_of(parsed, node);
  journal_state state;
  // Loaded before anything is printed, so a journal that cannot be read gives an error and no
  // half-finished listing.
  if (!state.load(path)) throw tool_failure("cannot read " + path);
  std::size_t finished = 0, waiting = 0;
  std::cout << path << "\n";
  // The lines are printed as they are read, in the order of the journal. Just the finished ones
  // are counted here; how many packets still wait is asked of the journal state afterwards, since
  // a kept packet may have a later delivered line.
  bool read = read_received_lines(path, [&](const received_line& line) {
    if (line.kind == JOURNAL_FINISHED) {
      ++finished;
      std::cout << "  finished " << line.finished.digest << "  " << line.finished.length
                << " bytes, whole packets to " << line.finished.packets_end << ", at "
                << line.finished.time << "\n";
    } else if (line.kind == JOURNAL_KEPT) {
      std::cout << "  kept " << line.kept.digest << "  " << line.kept.length << " bytes from "
                << line.kept.origin.content << " @" << line.kept.origin.offset
                << ", in the undelivered file @" << line.kept.kept_offset << ", at "
                << line.kept.time << "\n";
    } else if (line.kind == JOURNAL_DELIVERED) {
      // A delivered line carries its details in the same member as a kept one, so the digest ties
      // the two together in the listing.
      std::cout << "  delivered " << line.kept.digest << "  " << line.kept.length << " bytes from "
                << line.kept.origin.content << " @" << line.kept.origin.offset << ", at "
                << line.kept.time << "\n";
    } else {
      // A line of no known kind is shown with its text and not dropped, so that damage in the
      // journal can be seen.
      std::cout << "  (a line that does not read) " << line.text << "\n";
    }
  });
  if (!read) throw tool_failure("cannot read " + path);
  state.load(path);
  waiting = state.outstanding();
  std::cout << counted(finished, "content") << " worked through, "
            << counted(waiting, "kept packet") << " waiting\n";
  return 0;
}

int journal_forget(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(
      args, {{"--content", option_value::required}, {"--net", option_value::required}});
  node_view node = view_of(parsed, "journal forget");
  std::string digest = required(parsed, "--content", "journal forget");
  // Checked before the journal is opened, so a shortened or upper-case digest is a usage mistake
  // and not reported as a content that is missing.
  if (!is_digest_text(digest)) {
    throw usage_error{"'" + digest + "' is no SHA-256 digest (64 digits 0-9, a-f)"};
  }
  std::string path = journal_of(parsed, node);
  std::optional<std::size_t> forgotten = forget_content(path, digest);
  // Three outcomes: no value means the journal could not be rewritten, 0 means the digest was not
  // in it, and any other count is a success. The first has to be tested before the value is looked
  // at.
  if (!forgotten) throw tool_failure("cannot rewrite " + path);
  if (*forgotten == 0) throw tool_failure(digest + " is not in " + path);
  std::cout << "forgot " << digest << " in " << path
            << ": a file of it is worked through again when it is handed over next\n";
  return 0;
}

int show_command(const std::vector<std::string>& args) {
  parsed_arguments parsed = parse_arguments(args, {{"--json"}});
  node_view node = view_of(parsed, "show");
  std::cout << (parsed.has("--json") ? show_json(node) : show_text(node));
  return 0;
}

int dispatch(const std::vector<std::string>& args) {
  // Later lines take args[0] and begin() + 1, so an empty list must be refused first.
  if (args.empty()) throw usage_error{"no COMMAND given"};
  std::string command = args[0];
  // A lone "-" is let through by the length test and ends as an unknown command.
  if (command.size() > 1 && command[0] == '-') throw usage_error{"unknown option " + command};
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (command == "init") return init_command(rest);
  if (command == "show") return show_command(rest);
  // Tested before the subcommand, so that a mistyped command is named as unknown and not answered
  // with a demand for a subcommand.
  if (command != "net" && command != "game" && command != "list" && command != "journal") {
    throw usage_error{"unknown command " + command};
  }
  if (rest.empty()) throw usage_error{command + " needs a subcommand"};
  std::string sub = rest[0];
  // The subcommand is taken off as the command was, so the functions below see just the folder and
  // the options and can treat a plain word as NODEDIR.
  rest.erase(rest.begin());
  if (command == "net" && sub == "add") return net_add(rest);
  if (command == "net" && sub == "list") return net_list(rest);
  if (command == "game" && sub == "add") return game_add(rest);
  if (command == "game" && sub == "remove") return game_remove(rest);
  if (command == "game" && sub == "list") return game_list(rest);
  if (command == "list" && sub == "add") return list_add(rest);
  if (command == "list" && sub == "remove") return list_remove(rest);
  if (command == "list" && sub == "show") return list_show(rest);
  if (command == "journal" && sub == "list") return journal_list(rest);
  if (command == "journal" && sub == "forget") return journal_forget(rest);
  // Reached when the command is known but has no such subcommand, as with "net remove". A new
  // subcommand needs its line above this one and its entry in help_text.
  throw usage_error{"unknown command " + command + " " + sub};
}

}  // namespace

// The commands return 0 or throw, so the statuses 1 and 2 in the help text depend on run_tool
// telling tool_failure from usage_error.
int main(int argc, char** argv) { return run_tool(TOOL, help_text(), argc, argv, dispatch); }
