// The program with the coarse rule for file times forced: it does not rely
// on the change times that file systems give from the fine clock to the
// first change after a stat (Linux 6.13 and later), so that the tests of
// files changed during a run show the rule of older kernels and other file
// systems holds as well. Built from the same core as the program; never
// shipped.

#include "app/entry.h"
#include "frame/file_cache.h"

int main(int argc, char** argv) {
  tolvar::scoped_coarse_file_times coarse;
  return tolvar::program_main(argc, argv);
}
