/* Loads the game library from the path it is given, as a game whose library
 * lies there would, and tells what the library says, so that the tests can
 * place the library, the program and PATH as an installation would.
 *
 *   library_probe LIBRARY find            the program a send would run
 *   library_probe LIBRARY take INBOUND    the kind of error a take comes to
 *   library_probe LIBRARY open NODE ID TYPE
 *                                         the kind of error opening the
 *                                         registered game comes to
 *
 * Prints "found PATH", "ok" or "kind N: MESSAGE"; exit status 0, or 1 when
 * the library cannot be loaded. */
#include <stdio.h>
#include <string.h>

#include "support/test_program.h"
#include "tolvar/game.h"

#define LOOK_UP(name) ((__typeof__(&name))test_program_look_up(library, #name))

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  test_program_plain_output();
  void *library = test_program_load_library(argv[1]);
  if (library == NULL) {
    fprintf(stderr, "library_probe: %s\n", test_program_library_error());
    return 1;
  }
  tolvar_error *error = NULL;
  int ok = 0;
  if (strcmp(argv[2], "find") == 0) {
    char *found = LOOK_UP(tolvar_find_program)(&error);
    if (found != NULL) printf("found %s\n", found);
    LOOK_UP(tolvar_free)(found);
    ok = found != NULL;
  } else if (strcmp(argv[2], "take") == 0 && argc == 4) {
    tolvar_take *take = LOOK_UP(tolvar_take_open)(argv[3], TOLVAR_TAKE_DEFAULT, &error);
    ok = take != NULL;
    LOOK_UP(tolvar_take_close)(take);
  } else if (strcmp(argv[2], "open") == 0 && argc == 6) {
    tolvar_game *game = LOOK_UP(tolvar_game_open_registered)(argv[3], argv[4], argv[5], 0, &error);
    ok = game != NULL;
    LOOK_UP(tolvar_game_close)(game);
  } else {
    return 2;
  }
  if (ok && strcmp(argv[2], "find") != 0) puts("ok");
  if (!ok) {
    printf("kind %d: %s\n", LOOK_UP(tolvar_error_kind)(error),
           LOOK_UP(tolvar_error_message)(error));
    LOOK_UP(tolvar_error_free)(error);
  }
  return 0;
}
