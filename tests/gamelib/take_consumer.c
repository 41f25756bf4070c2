/* A game's consumer of records, in C through <tolvar/game.h>, for tests that
 * kill it: each record's data and a line feed are appended to OUTPUT (the
 * game acting on it), then the record is marked done.
 *
 *   take_consumer INBOUND OUTPUT [--die-before-done N | --die-after-done N]
 *
 * With a --die option it ends as killed at its Nth record (support/test_program.h),
 * before or after marking it done, so that a test knows exactly where it
 * stopped.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/test_program.h"
#include "tolvar/game.h"

int main(int argc, char **argv) {
  if (argc != 3 && argc != 5) {
    fprintf(stderr,
            "usage: take_consumer INBOUND OUTPUT [--die-before-done N | --die-after-done N]\n");
    return 2;
  }
  long die_at = argc == 5 ? atol(argv[4]) : 0;
  int die_before_done = argc == 5 && strcmp(argv[3], "--die-before-done") == 0;

  int output = test_program_open_for_appending(argv[2]);
  if (output < 0) return 1;
  tolvar_error *error = NULL;
  tolvar_take *take = tolvar_take_open(argv[1], TOLVAR_TAKE_DEFAULT, &error);
  if (take == NULL) {
    fprintf(stderr, "take_consumer: %s\n", tolvar_error_message(error));
    tolvar_error_free(error);
    return 1;
  }
  const unsigned char *data;
  size_t length;
  long count = 0;
  int got;
  while ((got = tolvar_take_next(take, &data, &length, &error)) == 1) {
    ++count;
    /* One write for the data and its line feed, so that a kill never
       splits what the consumer did for one record. */
    unsigned char *line = malloc(length + 1);
    if (line == NULL) return 1;
    memcpy(line, data, length);
    line[length] = '\n';
    int written = test_program_write_all(output, line, length + 1);
    free(line);
    if (written != 0) return 1;
    if (count == die_at && die_before_done) test_program_end_as_killed();
    if (tolvar_take_done(take, &error) != 0) break;
    if (count == die_at) test_program_end_as_killed();
  }
  if (error != NULL) {
    fprintf(stderr, "take_consumer: %s\n", tolvar_error_message(error));
    tolvar_error_free(error);
    return 1;
  }
  tolvar_take_close(take);
  return 0;
}
