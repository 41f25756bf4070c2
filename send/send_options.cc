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
  stamp_sender(record.net_header, network);
  record.network_dir = std::move(network.directory);
}

// Stores a number option; a 0 is stored all the same but leaves the bit alone.
std::uint16_t number_option(std::string_view value, std::uint16_t& field, std::uint16_t bit) {
  field = read_number(value);
  return field != 0 ? bit : 0;
}

std::uint16_t text_file_option(std::string_view path, outbound_record& record) {
  // A missing file sends an empty text, as it always has; one that is there
  // and cannot be read whole must not go out cut or empty.
  std::string file(path);
  whole_file_read read = read_own_file(file, TEXT_LIMIT + 1);
  if (read.ok()) {
    record.text = std::string(read.bytes.view());
  } else {
    log_read_failure(file, read, unreadable_file::end_run);
    record.text.reset();
  }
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
      log_fatal<message_code::ALE>();
  }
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
    }
    // Any other argument is passed over without a word.
  }
  if (!(options & OPT_NET)) select_into(record, 0);
  if (!(options & OPT_MINOR_TYPE)) record.net_header.minor_type = 1;
  return options;
}

}  // namespace tolvar
