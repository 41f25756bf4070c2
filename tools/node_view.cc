/*
 * Reads a node's configuration, network table and registry from outside its folder and tells what
 * they hold, as text or as JSON. CONFIG.DAT comes first, since the paths of the other files are
 * built from the data directory it names, so a CONFIG.DAT that cannot be read stops nearly
 * everything with a tool_failure. A missing network table or registry, by contrast, is read as
 * empty. Nothing is cached: each accessor reads its file again, so one listing may read CONFIG.DAT
 * several times and shows the files as they are at that moment. The text form also looks into the
 * folders of received packets, which the JSON form leaves out.
 */
#include "tools/node_view.h"

#include <algorithm>

#include "frame/lines.h"
#include "frame/node_folder.h"
#include "frame/numbers.h"
#include "frame/paths.h"
#include "frame/whole_file.h"
#include "receive/receive_journal.h"
#include "receive/receive_progress.h"
#include "receive/undelivered.h"
#include "tools/file_access.h"
#include "tools/text_forms.h"
#include "tools/tool_args.h"

namespace tolvar::tools {
namespace {

std::string quoted(std::string_view text) { return "\"" + escaped_preview(text, 200) + "\""; }

// Which net numbers select the record `index` of `count`.
std::string selected_by(std::size_t index, std::size_t count) {
  // The last record also answers for higher numbers: of 3 records, index 1 gives "net number .1",
  // and index 2 gives "net number .2 and every net number past it". This wording has to agree with
  // selected_record_index, which makes the choice in network_dir.
  std::string text = "net number ." + std::to_string(index);
  if (index + 1 == count) text += " and every net number past it";
  return text;
}

}  // namespace

std::string node_view::resolved(const std::string& path) const {
  return path_from_folder(folder_, path);
}

// Plain joining, which relies on folder_ ending in '/' or being empty.
std::string node_view::config_path() const { return folder_ + CONFIG_FILE_NAME; }

host_config node_view::config() const {
  // Only a missing or unreadable file is reported here; what the bytes mean is left to
  // parse_host_config.
  std::optional<std::string> bytes = read_file_bytes(config_path());
  if (!bytes) {
    throw tool_failure("cannot read " + config_path() + "; make one with 'tolvar-node init'");
  }
  return parse_host_config(*bytes);
}

std::string node_view::networks_path() const {
  // Goes through config(), so even asking for the path throws when CONFIG.DAT cannot be read.
  return resolved(config().data_dir) + NETWORKS_FILE_NAME;
}

std::string node_view::registry_path() const {
  return resolved(config().data_dir) + REGISTRY_FILE_NAME;
}

std::vector<network_record> node_view::networks() const {
  // No file and an empty file look the same to the caller. show_text reads the table itself
  // because it has to tell them apart.
  return network_records(read_file_bytes(networks_path()).value_or(""));
}

std::optional<std::string> node_view::network_dir(std::int16_t net) const {
  host_config read = config();
  // A configured node number settles the directory before NETWORKS.DAT is opened, so a missing
  // table does not matter in this case. The result is as written in the file; a caller outside the
  // node's folder has to pass it through resolved() before opening anything.
  if (read.configured_node != 0) return read.data_dir;
  std::vector<network_record> records = networks();
  std::optional<std::size_t> index = selected_record_index(records.size(), net);
  // No record to select is an ordinary answer here, not a failure.
  if (!index) return std::nullopt;
  return records[*index].directory;
}

std::vector<shown_game> node_view::games() const {
  // Kept in a local for the whole loop, because the reader works on it and the line numbers are
  // counted from offsets into it.
  std::string text = read_file_bytes(registry_path()).value_or("");
  std::vector<shown_game> games;
  registry_reader reader(text);
  for (registry_record record; reader.next(record);) {
    // A record that the end of the file cuts short is left out of the listing. The check also has
    // to come before lines[0] and the field accessors are used.
    if (!record.complete()) continue;
    games.push_back({editor_line_number(text, record.lines[0].offset),
                     std::string(record.game_id()), std::string(record.game_type()),
                     std::string(record.req_flags()), std::string(record.inbound_file())});
  }
  return games;
}

std::string flags_in_words(std::string_view flags) {
  // There is no default case, so that a compiler can warn when a new meaning is added without
  // words for it. `none` leaves the switch and gets the sentence after it.
  switch (meaning_of(flags)) {
    case req_flags_meaning::open_here:
      return "hosted here, join requests granted";
    case req_flags_meaning::closed_here:
      return "hosted here, join requests refused";
    case req_flags_meaning::not_here:
      return "hosted elsewhere, join requests refused";
    case req_flags_meaning::none:
      break;
  }
  return "not 00, 01, 10 or 11: join requests ignored";
}

namespace {

// The network folders of the node's own folder, and what waits in each.
std::string received_text(const node_view& node) {
  // The configured directory is taken relative to the node's folder first, then brought into the
  // form of a folder, because names are appended to it directly below.
  std::string folder = node_folder(node.resolved(node.config().data_dir));
  std::string out;
  for (const std::string& net : names_in(folder)) {
    // The data directory holds other files too; only names that begin with the prefix count as
    // network folders.
    if (net.rfind(NETWORK_FOLDER_PREFIX, 0) != 0) continue;
    std::string path = folder + net + separator_for(folder);
    journal_state journal;
    // The journal is read twice for two different numbers: the loaded state gives the packets
    // still outstanding, and the pass over its lines counts the contents that were finished.
    journal.load(journal_path(path));
    std::size_t finished = 0, progress = 0, damaged = 0;
    read_received_lines(journal_path(path), [&](const received_line& line) {
      if (line.kind == JOURNAL_FINISHED) ++finished;
    });
    // Progress and damaged files are counted, since there can be several, while for undelivered
    // packets only their presence is told.
    bool undelivered = false;
    for (const std::string& name : names_in(path)) {
      if (name.rfind(PROGRESS_FILE_PREFIX, 0) == 0) ++progress;
      if (name.rfind(DAMAGED_FILE_PREFIX, 0) == 0) ++damaged;
      if (name.rfind(UNDELIVERED_FILE_PREFIX, 0) == 0) undelivered = true;
    }
    // The net number is what follows the first three characters of the folder name, so this and
    // the UNDELIV line depend on a prefix of that length.
    out += path + ": the folder of what is received on net " + net.substr(3) + "\n";
    out += "  " + std::string(RECEIVED_JOURNAL_NAME) + "  " + counted(finished, "content") +
           " worked through, " + counted(journal.outstanding(), "kept packet") +
           " waiting (tolvar-node journal list)\n";
    // The remaining lines appear only when there is something to tell; the journal line above is
    // written for every network folder, even with zero counts.
    if (undelivered) out += "  UNDELIV" + net.substr(3) + ".PKT  undelivered packets kept\n";
    if (damaged != 0) out += "  " + counted(damaged, "damaged rest") + " of inbound files\n";
    if (progress != 0) {
      out += "  " + counted(progress, "run") + " cut off or stopped, taken up by the next run\n";
    }
  }
  return out;
}

}  // namespace

std::string show_text(const node_view& node) {
  host_config config = node.config();
  std::string out = node.config_path() + "\n";
  out += "  @" + std::to_string(CONFIG_LOG_DIR_OFFSET) + "  log directory    " +
         quoted(config.log_dir) + " (the log is " + node.resolved(config.log_dir) +
         "NETDAT0.LOG)\n";
  out += "  @" + std::to_string(CONFIG_DATA_DIR_OFFSET) + "  data directory   " +
         quoted(config.data_dir) + "\n";
  out += "  @" + std::to_string(CONFIG_NODE_OFFSET) + "  configured node  " +
         std::to_string(config.configured_node);
  out += config.configured_node == 0
             ? " (each network's node number comes from NETWORKS.DAT)\n"
             : " (this node in every network; the data directory is every network's directory, "
               "NETWORKS.DAT is not read)\n";

  // Read here instead of through networks(), because the heading marks a missing file and the
  // check after the loop needs the raw size.
  std::optional<std::string> table = read_file_bytes(node.networks_path());
  std::vector<network_record> records = network_records(table.value_or(""));
  out += node.networks_path() + (table ? "" : " (missing)") + ": " +
         counted(records.size(), "network") + "\n";
  for (std::size_t net = 0; net < records.size(); ++net) {
    const network_record& record = records[net];
    // Records lie one after another without a header, so record 0 starts at 0 and record 2 at
    // twice the record size. Each field's printed offset is this start plus the field's place in
    // the record, which makes it an offset into the whole file.
    std::size_t at = net * NETWORK_RECORD_SIZE;
    out += "  net " + std::to_string(net) + " @" + std::to_string(at) + ": name " +
           quoted(record.name) + " @" + std::to_string(at + NETWORK_NAME_OFFSET) + ", directory " +
           quoted(record.directory) + " @" + std::to_string(at + NETWORK_DIR_OFFSET) + ", node " +
           std::to_string(record.node) + " @" + std::to_string(at + NETWORK_NODE_OFFSET) + "\n";
    // The records are listed even when a configured node number keeps them from being used, so
    // each one says that it is overridden.
    out += "      selected by " + selected_by(net, records.size()) +
           (config.configured_node != 0 ? " (but CONFIG.DAT's configured node overrides it)" : "") +
           "\n";
  }
  // A size that is no multiple of the record size leaves a rest: two records and 5 more bytes are
  // reported as 2 networks and 5 bytes. `table` is tested first, as a missing file has no size.
  if (table && table->size() % NETWORK_RECORD_SIZE != 0) {
    out += "  " + counted(table->size() % NETWORK_RECORD_SIZE, "byte") +
           " after the last whole record are not a record\n";
  }

  std::vector<shown_game> games = node.games();
  out += node.registry_path() + ": " + counted(games.size(), "game") + "\n";
  for (const shown_game& game : games) {
    out += "  line " + std::to_string(game.line) + ": " + game.id + "/" + game.type +
           ", REQ flags " + quoted(game.flags) + " (" + flags_in_words(game.flags) +
           "), game inbound file " + quoted(game.inbound) + "\n";
  }
  out += received_text(node);
  return out;
}

std::string show_json(const node_view& node) {
  host_config config = node.config();
  // The object is put together by hand, so every string from the files has to go through
  // json_string, or a quote or backslash in it would break the JSON.
  std::string out = "{\"config\":{\"file\":" + json_string(node.config_path()) +
                    ",\"log_dir\":" + json_string(config.log_dir) +
                    ",\"log_dir_offset\":" + std::to_string(CONFIG_LOG_DIR_OFFSET) +
                    ",\"data_dir\":" + json_string(config.data_dir) +
                    ",\"data_dir_offset\":" + std::to_string(CONFIG_DATA_DIR_OFFSET) +
                    ",\"configured_node\":" + std::to_string(config.configured_node) +
                    ",\"configured_node_offset\":" + std::to_string(CONFIG_NODE_OFFSET) + "}";
  std::vector<network_record> records = node.networks();
  out += ",\"networks\":{\"file\":" + json_string(node.networks_path()) + ",\"records\":[";
  for (std::size_t net = 0; net < records.size(); ++net) {
    const network_record& record = records[net];
    // The separator goes before each record except the first, so no comma is left at the end. It
    // is made a std::string because two string literals cannot be joined with +.
    out += std::string(net == 0 ? "" : ",") + "{\"net\":" + std::to_string(net) +
           ",\"offset\":" + std::to_string(net * NETWORK_RECORD_SIZE) +
           ",\"name\":" + json_string(record.name) +
           ",\"directory\":" + json_string(record.directory) +
           ",\"node\":" + std::to_string(record.node) +
           ",\"selected_by\":" + json_string(selected_by(net, records.size())) + "}";
  }
  out += "]},\"games\":{\"file\":" + json_string(node.registry_path()) + ",\"records\":[";
  // The games are walked without an index, so a flag takes the part that `net == 0` has above.
  bool first = true;
  for (const shown_game& game : node.games()) {
    out += std::string(first ? "" : ",") + "{\"line\":" + std::to_string(game.line) +
           ",\"id\":" + json_string(game.id) + ",\"type\":" + json_string(game.type) +
           ",\"flags\":" + json_string(game.flags) +
           ",\"meaning\":" + json_string(flags_in_words(game.flags)) +
           ",\"inbound\":" + json_string(game.inbound) + "}";
    first = false;
  }
  // Closes the records, the games object and the whole object, in that order.
  return out + "]}}\n";
}

}  // namespace tolvar::tools
