#include "frame/messages.h"

namespace tolvar {

const coded_message* find_coded_message(std::string_view code) {
  for (const coded_message& message : CODED_MESSAGES) {
    if (message.code == code) return &message;
  }
  return nullptr;
}

}  // namespace tolvar
