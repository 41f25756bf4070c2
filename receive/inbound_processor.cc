#include "receive/inbound_processor.h"

namespace tolvar {

int process_inbound(std::int16_t, const std::string&) { return 0; }

}  // namespace tolvar
