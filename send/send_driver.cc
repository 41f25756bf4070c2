#include "send/send_driver.h"

namespace tolvar {

void run_send(const std::vector<std::string>&) {}

}  // namespace tolvar
