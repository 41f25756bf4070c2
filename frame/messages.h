#pragma once
// Every coded message the program logs: its three-character code, the flags
// it is logged with, its text and what it means in words. This table is the
// one list of codes: the manual page's table of codes is checked against it
// (tests/frame/messages_test.cc), so is every place in the program that logs
// a code, and tolvar-log explains the codes of a log by it.
//
// Adding a code is one line here, in the group of the Part that raises it.
//
//   text     as logged, without the error prefix and without its line end;
//            a word in angle brackets stands for what the caller fills in
//   ends_line  whether the text carries its CR LF; one without it leaves
//            the log line open for what follows
//   kind     message_kind::kept for the message that says a packet was kept
//            as undelivered (tolvar-log counts those apart from the errors)

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/event_log.h"

namespace tolvar {

inline constexpr std::uint16_t MESSAGE_GOES_ON = LOG_ERROR | LOG_ECHO;            // 6
inline constexpr std::uint16_t MESSAGE_FATAL = LOG_ABORT | LOG_ERROR | LOG_ECHO;  // 7

enum class message_kind { error, kept };

struct coded_message {
  std::string_view code;
  std::uint16_t flags = MESSAGE_GOES_ON;
  std::string_view text;
  bool ends_line = true;
  std::string_view meaning;
  message_kind kind = message_kind::error;

  bool fatal() const { return (flags & LOG_ABORT) != 0; }
};

// clang-format off
inline constexpr coded_message CODED_MESSAGES[] = {
  // Files read whole, the network table and CONFIG.DAT
  {"LFF", MESSAGE_GOES_ON, "Can not read file.", true, "a file to be read whole cannot be opened; before \"Adding node\" it is the game's systems list, which does not exist yet"},
  {"LFM", MESSAGE_GOES_ON, "Not enought memory.", true, "no memory could be had for a file's contents"},
  {"NUC", MESSAGE_FATAL, "CONFIG.DAT not found.", true, "CONFIG.DAT cannot be opened when a network is selected"},
  {"NUN", MESSAGE_FATAL, "Network not found.", true, "NETWORKS.DAT is missing or holds no whole record, or the net number is negative"},
  // Packets and codecs
  {"GBF", MESSAGE_FATAL, "Error: Bad File or Directory '<path>'", true, "a packet file cannot be opened"},
  {"GWF", MESSAGE_FATAL, "Error: Could not write the whole packet to '<path>'", true, "a packet could not be written whole (a full disk); the file is cut back to where it was"},
  {"DEF", MESSAGE_FATAL, "Error with GEN/GDE.", true, "a codec program cannot be started"},
  {"DEW", MESSAGE_FATAL, "Could not write the work file P1.XXX.", true, "the work file could not be written whole (a full disk); the codec is not run"},
  // Send mode
  {"A10", MESSAGE_FATAL, "10k message limit Reached!", false, "the text file holds more than 10240 bytes"},
  {"ALE", MESSAGE_FATAL, "Command-line unknown!", true, "an option letter that names no option"},
  {"ALN", MESSAGE_FATAL, "<name> (/<letter>) longer than 7 characters!", true, "a game ID or type longer than 7 characters"},
  {"SPR", MESSAGE_FATAL, "/R,/I,/Y,/T needed to use REQ.", true, "a join request lacks the game ID, the game type or the destination node"},
  {"MPY", MESSAGE_FATAL, "Can't REQ yourself!", true, "a join request is addressed to this node itself"},
  {"SSU", MESSAGE_FATAL, "/Y,/I,/F needed send update.", true, "a game update lacks the game type, the game ID or the text file"},
  {"SPL", MESSAGE_FATAL, "No Systems List.", true, "a broadcast, and the game's systems list cannot be read or holds no node"},
  {"SBL", MESSAGE_FATAL, "Encoded text of <length> bytes is over the 65515-byte packet limit!", true, "an encoded text too long for a packet's 16-bit length"},
  // Receive mode
  {"RPF", MESSAGE_FATAL, "Can not find input file.", true, "the inbound packet file cannot be opened"},
  {"RPM", MESSAGE_FATAL, "Not enought memory!", true, "no memory could be had for a packet's text"},
  {"RPB", MESSAGE_GOES_ON, "Bad packet at offset <offset>: <damage>.", true, "a packet's lengths run past the end of the inbound file, or its body is shorter than its game header; the packets before it are handled, the rest of the file is left alone"},
  {"RCG", MESSAGE_GOES_ON, "No Game Directory Defined!", false, "no game inbound file is known for the packet's game; the data is not delivered"},
  {"RTL", MESSAGE_GOES_ON, "Game data of <length> bytes is too long for a record (at most 32767); not delivered.", true, "game data of 32768 bytes or more, too long for a record"},
  {"RGD", MESSAGE_GOES_ON, "Game Directory not found.", true, "the game inbound file cannot be opened (its folder is missing); the data is not delivered"},
  {"RGW", MESSAGE_GOES_ON, "Could not write to the game inbound file '<path>'.", true, "the record could not be written whole (a full disk); the data is not delivered"},
  // Game tables
  {"GGM", MESSAGE_FATAL, "Not enought memory.", true, "Games.xtr cannot be read"},
  {"GGR", MESSAGE_GOES_ON, "No match for requested Game Type/ID.", true, "no record of Games.xtr names the packet's game"},
  {"ASF", MESSAGE_GOES_ON, "Unable to create G<type>.NET.", true, "a systems list cannot be opened for appending; the node is not added"},
  {"ASW", MESSAGE_GOES_ON, "Unable to write G<type>.NET.", true, "the node's line could not be written to the systems list"},
};
// clang-format on

// The texts without a code that say what became of a packet in receive mode,
// for readers of the log (frame/log_reader.h). Each is checked against the
// place that logs it, as the codes are.
inline constexpr std::string_view RECEIVING_TEXT = "  Recieving ";  // then "<id>/<type>..."
inline constexpr std::string_view ADDING_NODE_TEXT = "Adding node @";
inline constexpr std::string_view JOIN_GRANTED_TEXT = "REQ accepted...";
inline constexpr std::string_view JOIN_ALREADY_LISTED_TEXT = "REQ Failed alreadyin...";
inline constexpr std::string_view JOIN_NOT_OPEN_TEXT = "REQ denied(Not REQable)...";
inline constexpr std::string_view JOIN_NOT_HOSTED_TEXT = "REQ denied(Not Hosted)...";
inline constexpr std::string_view REPLY_ACCEPTED_TEXT = "REQ sucessfull...";
inline constexpr std::string_view REPLY_REFUSED_TEXT = "REQ Failed...";
inline constexpr std::string_view REPLY_ALREADY_IN_TEXT = "Alreadyin..";
inline constexpr std::string_view ERROR_PREFIX_TEXT = "Tolvarix Error(";  // then "<code>): "
inline constexpr std::string_view ABORT_TEXT = "Aborted..";
inline constexpr std::string_view START_LINE_TEXT = "#Tolvarix: ";  // then "<version> hh:mm.ss"

// The entry of `code`, or nothing for a code the program does not log.
const coded_message* find_coded_message(std::string_view code);

}  // namespace tolvar
