#include "app/entry.h"

int main(int argc, char** argv) { return tolvar::program_main(argc, argv); }
