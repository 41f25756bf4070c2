#include "send/send_options.h"

#include <string_view>

#include "frame/messages.h"
#include "frame/network_selection.h"
#include "frame/numbers.h"
#include "frame/whole_file.h"

namespace tolvar {
namespace {

void select_into(outbound_record& record, std::uint16_t net_number) {
  selected_network network = select_network(static_cast<std::int16_t>(net_number));
  stamp_sender(record.net_header, network.this_node, network.selected_at);
  record.network_dir = std::move(network.directory);
}

// Stores a number option; a 0 is stored all the same but leaves the bit alone.
std::uint16_t number_option(std::string_view value, std::uint16_t& field, std::uint16_t bit) {
  field = read_number(value);
  return field != 0 ? bit : 0;
}

// The text file is read only as far as a text may go: one byte past the
// limit tells a text that is too long. A file that cannot be read ends the
// run: an empty update sent in its place would report a failure as success.
std::uint16_t text_file_option(std::string_view path, outbound_record& record) {
  failure_detail why;
  record.text = read_file_start(std::string(path), TEXT_LIMIT + 1, why);
  if (!record.text) log_fatal<message_code::SFR>(why, path);
  if (text_length(record.text) > TEXT_LIMIT) {
    log_fatal<message_code::A10>();
  }
  return OPT_TEXT_FILE;
}

// A value that does not fit its 8-byte field with its NUL is refused rather
// than cut: a cut name would address another game without a word.
std::uint16_t name_option(std::string_view value, name_field& field, const char* what, char letter,
                          std::uint16_t bit) {
  if (!set_field_string(field, value)) {
    log_fatal<message_code::ALN>(what, letter);
  }
  return bit;
}

std::uint16_t slash_option(std::string_view argument, outbound_record& record) {
  char letter = argument.size() > 1 ? argument[1] : '\0';
  std::string_view value = argument.substr(argument.size() > 1 ? 2 : argument.size());
  switch (letter) {
    case 'T':
      return number_option(value, record.net_header.to_node, OPT_TO_NODE);
    case 'M':
      return number_option(value, record.net_header.minor_type, OPT_MINOR_TYPE);
    case 'C':
      return number_option(value, record.game_header.encode_key, OPT_ENCODE_KEY);
    case 'F':
      return text_file_option(value, record);
    case 'I':
      return name_option(value, record.game_header.game_id, "Game ID", 'I', OPT_GAME_ID);
    case 'Y':
      return name_option(value, record.game_header.game_type, "Game Type", 'Y', OPT_GAME_TYPE);
    case 'R':
      record.game_header.request = REQ_ASK;
      return OPT_AUTO_REQ;
    default:
      log_fatal<message_code::ALE>(
          failure_detail{"'" + std::string(argument) + "' is no option",
                         letter == '\0' ? "a letter must follow the '/'"
                                        : std::string("no option has the letter ") + letter});
  }
}

// Whether `argument` is an option letter given without its value ("/T"),
// which a word of its own after it was probably meant to be.
bool lacks_its_value(std::string_view argument) {
  return argument.size() == 2 && argument[0] == '/' &&
         std::string_view("TMCFIY").find(argument[1]) != std::string_view::npos;
}

// A word that is no option ends the run as an unknown option does: passed
// over, "/T 200" would send to every node of the list what was meant for
// node 200.
[[noreturn]] void refuse_stray_word(std::string_view word, std::string_view before) {
  if (lacks_its_value(before)) {
    log_fatal<message_code::ALE>(
        failure_detail{"'" + std::string(before) + " " + std::string(word) + "' is no option",
                       "a value follows its letter without a blank: '" + std::string(before) +
                           std::string(word) + "'"});
  }
  log_fatal<message_code::ALE>(failure_detail{"'" + std::string(word) + "' is no option",
                                              "every option begins with '/' or '.'"});
}

}  // namespace

std::size_t text_length(const std::optional<std::string>& text) {
  if (!text) return 0;
  std::size_t nul = text->find('\0');
  return nul == std::string::npos ? text->size() : nul;
}

std::uint16_t parse_send_options(const std::vector<std::string>& args, outbound_record& record) {
  std::uint16_t options = 0;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::string_view argument = args[i];
    if (argument.empty()) continue;
    if (argument[0] == '.') {
      select_into(record, read_number(argument.substr(1)));
      options ^= OPT_NET;
    } else if (argument[0] == '/') {
      options ^= slash_option(argument, record);
    } else {
      refuse_stray_word(argument, args[i - 1]);
    }
  }
  if (!(options & OPT_NET)) select_into(record, 0);
  if (!(options & OPT_MINOR_TYPE)) record.net_header.minor_type = 1;
  return options;
}

}  // namespace tolvar
