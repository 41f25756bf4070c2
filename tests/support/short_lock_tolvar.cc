// The program with a lock limit of SHORT_LOCK_LIMIT_SECONDS instead of the
// full one, for the tests of what a run does when another program holds a
// lock past the limit: each would wait half a minute otherwise. Built from
// the same core as the program; never shipped. Its messages still name the
// full limit, as the table of messages writes them.

#include "app/entry.h"
#include "frame/locks.h"
#include "support/run_program.h"

int main(int argc, char** argv) {
  tolvar::scoped_lock_limit limit(tolvar::testing::SHORT_LOCK_LIMIT_SECONDS);
  return tolvar::program_main(argc, argv);
}
