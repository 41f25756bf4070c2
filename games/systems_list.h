#pragma once
// A game's systems list: the nodes of one game type in one network, the text
// file G<type>.NET in the network directory, one node number per line. It only
// ever grows, by appending, or is edited by hand.
//
// Lines written here are the node as the unsigned 16-bit decimal it is
// (0 to 65535) and CR LF; lists written before, with nodes of 32768 and up
// as negative numbers, read the same. Lines
// read may also end in a bare LF or a lone CR, and the last one may lack its
// line end: sysops edit these files by hand, and a member must never be
// dropped silently. Each line is read by the number rule (frame/numbers.h), so
// a blank line is node 0 and "-1" and "65535" are the same node.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/append.h"
#include "frame/files.h"

namespace tolvar {

// Takes a list's lines one by one, as every reader of a list takes them: a
// line ends at CR LF, a bare LF, a lone CR or the end of the text.
class systems_list_reader {
 public:
  explicit systems_list_reader(std::string_view text) : text_(text) {}

  // The next line without its line end; false when no line is left.
  bool next(std::string_view& line);
  // Where the line last given begins, and its number from 1.
  std::size_t line_offset() const { return line_offset_; }
  std::size_t line_number() const { return line_number_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t line_offset_ = 0;
  std::size_t line_number_ = 0;
};

// The line a list gets for `node`: the node as an unsigned decimal and
// CR LF.
std::string systems_list_line(std::uint16_t node);

// The file of `game_type` in `network_dir`: "G<type>.NET" with the type as
// given. When no file of exactly that name exists, the name upper-cased is
// tried, and then a name in the directory that matches it without regard to
// the case of ASCII letters. The directory is read only when neither of the
// first two exists, and then at most once per list and run (unless the name
// it gave goes away): a type that arrives in another case than its list's
// name costs no more than one that arrives in the list's own. Where the
// system does not tell names apart by case, the exact name already opens the
// list in whatever case it was made, and is the path given.
std::string systems_list_path(const std::string& network_dir, std::string_view game_type);

// A list opened by the names above, in that order, each with `flags` (never
// to create: a missing list is not made here). `path` is the file opened, or
// when none could be, the one to report and to make: the exact name when no
// file of any of the names exists (`error` then ENOENT), otherwise the name
// that exists but could not be opened (`error` its errno).
struct opened_list {
  unique_fd file;
  std::string path;
  int error = 0;
};
opened_list open_systems_list(const std::string& network_dir, std::string_view game_type,
                              open_flags flags);

// The nodes of the list in file order, with their number stored in `count`.
// Nothing, and `count` untouched, when there is no file or it holds no line
// at all; a list that exists and cannot be read whole ends the run ("LFR").
std::optional<std::vector<std::uint16_t>> load_systems_list(const std::string& network_dir,
                                                            std::string_view game_type,
                                                            std::uint16_t& count);

// Whether some line of the list reads as `node`; false when the file cannot be
// read.
bool is_in_systems_list(std::uint16_t node, std::string_view game_type,
                        const std::string& network_dir);

// Appends a line for `node`, listed or not, logging "Adding node @<node>
// (Type:<type>)" before the file is touched. A file that cannot be opened is
// logged as "ASF", one that cannot be written as "ASW", one that another
// program holds locked for the whole limit as "LCK"; none is fatal, and the
// file is left as it was. True when the line went in.
bool add_to_systems_list(std::uint16_t node, std::string_view game_type,
                         const std::string& network_dir);

// unreadable: the list exists and could not be read whole ("LFR"), so the
// node could be neither tested nor added; nothing was written. locked_out:
// another program held the list locked past the limit ("LCK"): nothing could
// be tested or written either.
enum class listing { added, listed_already, not_added, unreadable, locked_out };

// Adds `node` to the list unless it is listed, testing and appending under
// one lock, so that runs answering the same join request at once add the node
// exactly once. Logs as the membership test and add_to_systems_list above
// do: "LFF" for a list that does not exist yet (a game's first join),
// "Adding node ..." only for a node that is not listed, "ASF" or "ASW" for
// a node that could not be added, and "LCK" for a list another program
// held locked past the limit (`locked_out`). A list that exists and cannot
// be read whole, or is no regular file, is logged as "LFR" and gives
// `unreadable`, with nothing written: a node appended to a list nobody read
// could be listed twice.
// `before` is told, under the list's lock, where the line goes.
listing add_unless_listed(std::uint16_t node, std::string_view game_type,
                          const std::string& network_dir, const before_append& before = {});

// What to append to a list whose text is `text` so that `node` stands on a
// line of its own: CR LF (or the LF of a lone CR) when the last line is
// unended, then the node's line. For programs that append under the list's
// lock themselves (frame/append.h) and log nothing.
std::string systems_list_entry_after(std::string_view text, std::uint16_t node);

// The node numbers of a list's text, one per line (see above).
std::vector<std::uint16_t> systems_list_nodes(std::string_view text);

// The name of the list of `game_type`: "G<type>.NET", the type as given.
std::string systems_list_name(std::string_view game_type);

// Whether `name` could be the name of a systems list: 'G' and ".NET" around
// a type of at least one byte, each in either case, as the list is found in
// either case.
bool names_systems_list(std::string_view name);

}  // namespace tolvar
