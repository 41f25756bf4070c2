// SPDX-License-Identifier: MIT
// Copyright the Tolvar developers
//
// The C interface for game programs, over the core's own readers and the
// record taking of games/record_taking. Every entry point catches whatever
// the C++ below it throws (run_ended included) and turns it into an error
// value: nothing crosses the C boundary but results.

#include "tolvar/game.h"

#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frame/child_process.h"
#include "frame/clock.h"
#include "frame/event_log.h"
#include "frame/files.h"
#include "frame/host_config.h"
#include "frame/lines.h"
#include "frame/network_selection.h"
#include "frame/paths.h"
#include "frame/run_end.h"
#include "frame/version.h"
#include "frame/whole_file.h"
#include "games/game_registry.h"
#include "games/join_notice.h"
#include "games/record_taking.h"
#include "games/systems_list.h"
#include "packets/packet_format.h"

struct tolvar_error {
  std::string message;
  std::string code;
  int kind = TOLVAR_ERROR_OTHER;
};

struct tolvar_take {
  explicit tolvar_take(const std::string& inbound, tolvar::take_mode mode) : take(inbound, mode) {}
  tolvar::record_take take;
};

struct tolvar_game {
  std::string folder;  // ends in '/'
  std::string game_id;
  std::string game_type;
  std::int16_t net = 0;
  std::string program;
};

namespace {

using namespace tolvar;

// The file name of the program the library runs.
constexpr const char* PROGRAM_NAME = "tolvar";
// How many names a text file tries before the folder is taken as full.
constexpr std::uint64_t TEXT_FILE_NAME_TRIES = 1000;

// Six letters and digits for a text file's name, different for each attempt
// and, by the process number and the clock, for each run.
std::string name_suffix(std::uint64_t attempt) {
  static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t seed = static_cast<std::uint64_t>(own_process_id()) * 1000003u +
                       current_clock().now_utc_milliseconds() + attempt * 7919u;
  std::string suffix;
  for (int i = 0; i < 6; ++i) {
    suffix += DIGITS[seed % 36];
    seed /= 36;
  }
  return suffix;
}

// A failure as the caller sees it; thrown inside, caught at the boundary.
struct game_failure {
  std::string message;
  int kind = TOLVAR_ERROR_OTHER;
};

[[noreturn]] void failed(std::string message, int kind = TOLVAR_ERROR_OTHER) {
  throw game_failure{std::move(message), kind};
}

void report(tolvar_error** error, std::string message, int kind, std::string code = {}) noexcept {
  if (error == nullptr) return;
  try {
    *error = new tolvar_error{std::move(message), std::move(code), kind};
  } catch (...) {
    *error = nullptr;
  }
}

int kind_of(take_problem problem) {
  switch (problem) {
    case take_problem::busy:
      return TOLVAR_ERROR_BUSY;
    case take_problem::missing:
      return TOLVAR_ERROR_MISSING;
    case take_problem::permission:
      return TOLVAR_ERROR_PERMISSION;
    case take_problem::none:
    case take_problem::other:
      break;
  }
  return TOLVAR_ERROR_OTHER;
}

// A node's file that could not be read: why, as the system tells it when
// asked again; a file that can be opened and still not read (one too short
// to be what it should) is told as such.
[[noreturn]] void unreadable(const std::string& path) {
  if (open_file(path, open_flags::read_only | open_flags::nonblocking).valid()) {
    failed("cannot read " + path + " as the program does");
  }
  int error = errno;
  failed("cannot read " + path + ": " + ::strerror(error), kind_of(problem_of_errno(error)));
}

template <typename Result, typename Body>
Result guarded(tolvar_error** error, Result on_failure, Body&& body) noexcept {
  try {
    return body();
  } catch (game_failure& failure) {
    report(error, std::move(failure.message), failure.kind);
  } catch (const run_ended& ended) {
    report(error,
           "the library met a fatal condition (status " + std::to_string(ended.exit_status()) + ")",
           TOLVAR_ERROR_OTHER);
  } catch (const std::bad_alloc&) {
    report(error, "out of memory", TOLVAR_ERROR_OTHER);
  } catch (const std::exception& exception) {
    report(error, exception.what(), TOLVAR_ERROR_OTHER);
  } catch (...) {
    report(error, "an unknown failure", TOLVAR_ERROR_OTHER);
  }
  return on_failure;
}

char* owned_copy(const std::string& text) {
  char* copy = static_cast<char*>(::malloc(text.size() + 1));
  if (copy == nullptr) throw std::bad_alloc();
  ::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string required(const char* text, const char* what) {
  if (text == nullptr) failed(std::string(what) + " is missing");
  return text;
}

tolvar_take* open_take(const std::string& inbound, int flags) {
  take_mode mode = (flags & TOLVAR_TAKE_KEEP) ? take_mode::keep : take_mode::take;
  auto take = std::make_unique<tolvar_take>(inbound, mode);
  if (!take->take.ok()) failed(take->take.error(), kind_of(take->take.problem()));
  return take.release();
}

host_config config_of(const tolvar_game& game) {
  std::string path = game.folder + CONFIG_FILE_NAME;
  std::optional<host_config> config = read_host_config(path);
  if (!config) unreadable(path);
  return *config;
}

std::string file_of(const std::string& path) {
  std::optional<std::string> bytes = read_file_bytes(path);
  if (!bytes) unreadable(path);
  return *bytes;
}

selected_network network_of(const tolvar_game& game) {
  host_config config = config_of(game);
  std::string table;
  if (config.configured_node == 0) {
    table = file_of(path_from_folder(game.folder, config.data_dir) + NETWORKS_FILE_NAME);
  }
  std::optional<selected_network> network = select_network_in(config, table, game.net);
  if (!network) failed("network " + std::to_string(game.net) + " is not in NETWORKS.DAT");
  network->directory = path_from_folder(game.folder, network->directory);
  return *network;
}

// The game's record in Games.xtr, found as the program finds it: the first
// whole record whose ID and type match without regard to case.
std::string registry_value(const tolvar_game& game, bool inbound_file) {
  std::string path = path_from_folder(game.folder, config_of(game).data_dir) + REGISTRY_FILE_NAME;
  std::string text = file_of(path);
  if (std::optional<registry_record> record =
          find_registry_record(text, game.game_id, game.game_type)) {
    return std::string(inbound_file ? record->inbound_file() : record->req_flags());
  }
  failed(path + " holds no record for " + game.game_id + "/" + game.game_type +
             ": the game is not registered at this node",
         TOLVAR_ERROR_NOT_REGISTERED);
}

// The game's inbound file as its record in Games.xtr names it, found from
// the node's folder.
std::string inbound_file_of(const tolvar_game* game) {
  if (game == nullptr) failed("no game");
  std::string path = registry_value(*game, true);
  if (path.empty()) failed("the game's record in Games.xtr names no inbound file");
  return path_from_folder(game->folder, path);
}

// The text of an update, in a file of its own in the node's folder for as
// long as the run that sends it.
class text_file {
 public:
  text_file(const std::string& folder, std::string_view text) {
    unique_fd file;
    std::string path;
    // A name no other run is using: tried until one is free, as the system
    // makes a temporary name.
    for (std::uint64_t attempt = 0; !file.valid(); ++attempt) {
      path = folder + "TLVTXT" + name_suffix(attempt);
      file = open_file(path,
                       open_flags::read_write | open_flags::create | open_flags::exclusive |
                           open_flags::no_follow,
                       0600);
      if (!file.valid() && (errno != EEXIST || attempt == TEXT_FILE_NAME_TRIES)) {
        int error = errno;
        failed("cannot make a text file in " + folder + ": " + ::strerror(error),
               kind_of(problem_of_errno(error)));
      }
    }
    path_ = path;
    if (!write_in_full(file.get(), text) || !file.close()) {
      failed("cannot write the text file " + path_);
    }
  }
  ~text_file() {
    if (!path_.empty()) (void)remove_file(path_);
  }
  text_file(const text_file&) = delete;
  text_file& operator=(const text_file&) = delete;
  std::string name() const { return std::string(file_name_of(path_)); }

 private:
  std::string path_;
};

// The places of the program beside the library's own prefix, found from
// where the library lies now rather than where it was configured to go, so
// that a prefix unpacked or moved elsewhere finds its own program:
// <prefix>/lib/ and <prefix>/lib64/ give <prefix>/bin/tolvar, and the
// multiarch <prefix>/lib/<triplet>/ does too. Linked statically, the library
// lies in the game's own program, and its prefix is the game's.
std::vector<std::string> places_beside_library() {
  std::string holder = file_holding_code(reinterpret_cast<const void*>(&tolvar_version));
  if (holder.empty()) return {};
  std::error_code error;
  std::filesystem::path library =
      std::filesystem::canonical(std::filesystem::u8path(holder), error);
  if (error) return {};
  std::filesystem::path prefix = library.parent_path().parent_path();
  const std::string program = program_file_name(PROGRAM_NAME);
  std::vector<std::string> places = {(prefix / "bin" / program).u8string()};
  if (prefix.filename() == "lib") {
    places.push_back((prefix.parent_path() / "bin" / program).u8string());
  }
  return places;
}

// The program a game runs when it named none: the first of the places beside
// the library, then of the PATH folders, that holds an executable file.
std::string found_program() {
  std::vector<std::string> beside = places_beside_library();
  for (const std::string& place : beside) {
    if (is_runnable_program(place)) return place;
  }
  // Only the absolute folders of PATH: an empty or relative entry names the
  // current folder, which for a game is a node's folder that anyone who can
  // deliver to the node may write to.
  std::vector<std::string> folders = search_path_folders();
  for (const std::string& folder : folders) {
    std::string place = as_folder(folder) + program_file_name(PROGRAM_NAME);
    if (is_runnable_program(place)) return place;
  }
  std::string looked;
  for (const std::string& place : beside) looked += (looked.empty() ? "" : ", ") + place;
  std::string in_path;
  for (const std::string& folder : folders) {
    in_path += (in_path.empty() ? "" : std::string(1, search_path_separator())) + folder;
  }
  failed(std::string("no ") + PROGRAM_NAME + " program found: looked for " +
             (looked.empty() ? "none beside the library (its place is unknown)" : looked) +
             " and in PATH (" + (in_path.empty() ? "no absolute folder" : in_path) +
             "); name one with tolvar_game_set_program",
         TOLVAR_ERROR_NO_PROGRAM);
}

std::string program_of(const tolvar_game& game) {
  if (game.program.empty()) return found_program();
  if (!is_runnable_program(game.program)) {
    failed(game.program + " is not an executable file", TOLVAR_ERROR_NO_PROGRAM);
  }
  return game.program;
}

// Runs tolvar in the node's folder and tells what came of it: exit status 0
// is a packet appended; a refusal is the last error entry of its output.
int run_send(const tolvar_game& game, std::vector<std::string> options, tolvar_error** error) {
  std::string program = program_of(game);
  std::vector<std::string> argv = {program, "/S"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("." + std::to_string(game.net));
  child_setup setup;
  setup.directory = game.folder;
  setup.output = child_stream::collect;
  setup.errors_with_output = true;
  child_result run = run_child(program, argv, setup);
  if (!run.started) failed(run.failure);
  if (run.exit_status == 0) return TOLVAR_SENT;
  std::size_t at = run.output.rfind(ERROR_PREFIX_OPEN);
  if (run.exit_status == 1 && at != std::string::npos) {
    std::size_t code_start = at + ERROR_PREFIX_OPEN.size();
    std::size_t code_end = run.output.find(ERROR_PREFIX_CLOSE, code_start);
    if (code_end != std::string::npos) {
      std::size_t text_start = code_end + ERROR_PREFIX_CLOSE.size();
      std::size_t line_end = run.output.find_first_of("\r\n", text_start);
      report(error,
             run.output.substr(at,
                               (line_end == std::string::npos ? run.output.size() : line_end) - at),
             TOLVAR_ERROR_REFUSED, run.output.substr(code_start, code_end - code_start));
      return TOLVAR_REFUSED;
    }
  }
  std::string output = run.output;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  failed(program + " ended with status " + std::to_string(run.exit_status) +
         (output.empty() ? "" : ": " + output));
}

std::string node_option(unsigned to_node) {
  if (to_node > 0xffff) failed("node " + std::to_string(to_node) + " is not a 16-bit node number");
  return "/T" + std::to_string(to_node);
}

// The game as tolvar_game_open takes it, checked nowhere else.
std::unique_ptr<tolvar_game> new_game(const char* node_folder, const char* game_id,
                                      const char* game_type, int net) {
  auto game = std::make_unique<tolvar_game>();
  game->folder = required(node_folder, "the node's folder");
  if (game->folder.empty()) game->folder = ".";
  game->folder = as_folder(game->folder);
  game->game_id = required(game_id, "the game ID");
  game->game_type = required(game_type, "the game type");
  for (const std::string* name : {&game->game_id, &game->game_type}) {
    if (name->empty() || name->size() > NAME_MAX_LENGTH) {
      failed("a game ID and type have 1 to " + std::to_string(NAME_MAX_LENGTH) + " characters: \"" +
             *name + "\"");
    }
  }
  if (net < 0 || net > 32767) failed("net number " + std::to_string(net) + " is not 0 to 32767");
  game->net = static_cast<std::int16_t>(net);
  return game;
}

}  // namespace

extern "C" {

const char* tolvar_version(void) { return VERSION; }

const char* tolvar_error_message(const tolvar_error* error) {
  return error == nullptr ? "" : error->message.c_str();
}

const char* tolvar_error_code(const tolvar_error* error) {
  return error == nullptr ? "" : error->code.c_str();
}

int tolvar_error_kind(const tolvar_error* error) {
  return error == nullptr ? TOLVAR_ERROR_OTHER : error->kind;
}

void tolvar_error_free(tolvar_error* error) { delete error; }

void tolvar_free(void* memory) { ::free(memory); }

tolvar_take* tolvar_take_open(const char* inbound_file, int flags, tolvar_error** error) {
  return guarded(error, static_cast<tolvar_take*>(nullptr),
                 [&] { return open_take(required(inbound_file, "the inbound file"), flags); });
}

int tolvar_take_next(tolvar_take* take, const unsigned char** data, size_t* length,
                     tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (take == nullptr || data == nullptr || length == nullptr) failed("a missing argument");
    const game_record* record = take->take.next();
    if (record == nullptr) {
      if (!take->take.ok()) failed(take->take.error());
      return 0;
    }
    *data = reinterpret_cast<const unsigned char*>(record->data.data());
    *length = record->data.size();
    return 1;
  });
}

int tolvar_take_done(tolvar_take* take, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (take == nullptr) failed("no take");
    if (!take->take.mark_done()) failed(take->take.error());
    return 0;
  });
}

int tolvar_take_more(tolvar_take* take, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (take == nullptr) failed("no take");
    if (!take->take.take_more()) failed(take->take.error());
    return 0;
  });
}

int tolvar_take_finish(tolvar_take* take, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (take == nullptr) failed("no take");
    if (!take->take.finish()) failed(take->take.error());
    return 0;
  });
}

size_t tolvar_take_set_aside(const tolvar_take* take) {
  return take == nullptr ? 0 : take->take.set_aside_bytes();
}

void tolvar_take_close(tolvar_take* take) {
  guarded(static_cast<tolvar_error**>(nullptr), 0, [&] {
    delete take;
    return 0;
  });
}

int tolvar_join_notice(const unsigned char* data, size_t length, unsigned* node, int* net) {
  if (data == nullptr && length != 0) return 0;
  std::optional<join_notice> notice =
      read_join_notice(std::string_view(reinterpret_cast<const char*>(data), length));
  if (!notice) return 0;
  if (node != nullptr) *node = notice->node;
  if (net != nullptr) *net = notice->net_number;
  return 1;
}

tolvar_game* tolvar_game_open(const char* node_folder, const char* game_id, const char* game_type,
                              int net, tolvar_error** error) {
  return guarded(error, static_cast<tolvar_game*>(nullptr),
                 [&] { return new_game(node_folder, game_id, game_type, net).release(); });
}

tolvar_game* tolvar_game_open_registered(const char* node_folder, const char* game_id,
                                         const char* game_type, int net, tolvar_error** error) {
  return guarded(error, static_cast<tolvar_game*>(nullptr), [&] {
    std::unique_ptr<tolvar_game> game = new_game(node_folder, game_id, game_type, net);
    (void)registry_value(*game, false);
    return game.release();
  });
}

void tolvar_game_close(tolvar_game* game) { delete game; }

const char* tolvar_default_program(void) {
  // Looked for once: the text stays valid for as long as the library is loaded.
  static const std::string program = [] {
    try {
      return found_program();
    } catch (...) {
      std::vector<std::string> beside = places_beside_library();
      return beside.empty() ? std::string(PROGRAM_NAME) : beside.back();
    }
  }();
  return program.c_str();
}

char* tolvar_find_program(tolvar_error** error) {
  return guarded(error, static_cast<char*>(nullptr), [&] { return owned_copy(found_program()); });
}

int tolvar_game_set_program(tolvar_game* game, const char* program, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (game == nullptr) failed("no game");
    game->program = required(program, "the program");
    return 0;
  });
}

int tolvar_send_update(tolvar_game* game, unsigned to_node, const void* text, size_t length,
                       unsigned key, tolvar_error** error) {
  return guarded(error, static_cast<int>(TOLVAR_FAILED), [&] {
    if (game == nullptr || (text == nullptr && length != 0)) failed("a missing argument");
    std::string_view bytes(static_cast<const char*>(text), length);
    std::size_t nul = bytes.find('\0');
    if (nul != std::string_view::npos) {
      failed("the text holds a NUL byte at offset " + std::to_string(nul) +
             "; a packet's text ends at its first NUL");
    }
    if (key > 0xffff) failed("encode key " + std::to_string(key) + " is not 0 to 65535");
    text_file file(game->folder, bytes);
    std::vector<std::string> options = {"/I" + game->game_id, "/Y" + game->game_type,
                                        "/F" + file.name()};
    if (to_node != TOLVAR_BROADCAST) options.push_back(node_option(to_node));
    if (key != 0) options.push_back("/C" + std::to_string(key));
    return run_send(*game, options, error);
  });
}

int tolvar_send_join_request(tolvar_game* game, unsigned to_node, tolvar_error** error) {
  return guarded(error, static_cast<int>(TOLVAR_FAILED), [&] {
    if (game == nullptr) failed("no game");
    return run_send(
        *game, {"/R", "/I" + game->game_id, "/Y" + game->game_type, node_option(to_node)}, error);
  });
}

int tolvar_game_systems_list(tolvar_game* game, unsigned** nodes, size_t* count,
                             tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (game == nullptr || nodes == nullptr || count == nullptr) failed("a missing argument");
    *nodes = nullptr;
    *count = 0;
    std::optional<std::string> text =
        read_file_bytes(systems_list_path(network_of(*game).directory, game->game_type));
    if (!text) return 0;
    std::vector<std::uint16_t> listed = systems_list_nodes(*text);
    if (listed.empty()) return 0;
    unsigned* list = static_cast<unsigned*>(::malloc(listed.size() * sizeof(unsigned)));
    if (list == nullptr) throw std::bad_alloc();
    for (std::size_t i = 0; i < listed.size(); ++i) list[i] = listed[i];
    *nodes = list;
    *count = listed.size();
    return 0;
  });
}

int tolvar_game_this_node(tolvar_game* game, unsigned* node, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (game == nullptr || node == nullptr) failed("a missing argument");
    *node = network_of(*game).this_node;
    return 0;
  });
}

int tolvar_game_req_flags(tolvar_game* game, char** flags, tolvar_error** error) {
  return guarded(error, -1, [&] {
    if (game == nullptr) failed("no game");
    std::string written = registry_value(*game, false);
    int meaning = TOLVAR_REQ_UNKNOWN;
    switch (meaning_of(written)) {
      case req_flags_meaning::open_here:
        meaning = TOLVAR_REQ_OPEN_HERE;
        break;
      case req_flags_meaning::closed_here:
        meaning = TOLVAR_REQ_CLOSED_HERE;
        break;
      case req_flags_meaning::not_here:
        meaning = TOLVAR_REQ_NOT_HERE;
        break;
      case req_flags_meaning::none:
        break;
    }
    if (flags != nullptr) *flags = owned_copy(written);
    return meaning;
  });
}

char* tolvar_game_inbound_file(tolvar_game* game, tolvar_error** error) {
  return guarded(error, static_cast<char*>(nullptr),
                 [&] { return owned_copy(inbound_file_of(game)); });
}

tolvar_take* tolvar_game_take(tolvar_game* game, int flags, tolvar_error** error) {
  return guarded(error, static_cast<tolvar_take*>(nullptr),
                 [&] { return open_take(inbound_file_of(game), flags); });
}

}  // extern "C"
