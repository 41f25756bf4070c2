/* The test codec: one program, built for every system the tests run on, that
 * stands in for a codec (GEN5.EXE, GDE7.EXE), for tolvar itself or for any
 * program a test needs started. A test places a copy of it under the name it
 * needs, and beside the copy a text of commands (support/test_codec.h has
 * the name of that text and the commands). With no text beside it, it exits
 * with status 0 having done nothing.
 *
 * Exit status: what the commands say (0 when they run out), 9 when
 * "expect-argument" found another command line, 99 for a text it cannot
 * follow (a test's mistake, told on standard error). */
#include "support/test_codec.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "support/test_program.h"

#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

/* A growing buffer that starts as {0}, with data NULL. After the first add_bytes, data[size] is a
   NUL that size does not count, so the contents also serve as a C string unless they hold NUL
   bytes themselves. */
struct bytes {
  char *data;
  size_t size;
  size_t room;
};

/* Does not return, so callers go on without checking and may use it where a value would otherwise
   be missing. */
static void fail(const char *what, const char *detail) {
  fprintf(stderr, "test codec: %s: %s\n", what, detail);
  exit(99);
}

/* Grows to twice what is needed, counting the closing NUL: 5 bytes added to an empty buffer need 6
   and get room for 12. Adding 0 bytes still allocates and terminates, which main uses to turn a
   NULL buffer into an empty string. The data must not lie inside the same buffer, since realloc
   may move it. */
static void add_bytes(struct bytes *to, const char *data, size_t size) {
  if (to->size + size + 1 > to->room) {
    size_t room = (to->size + size + 1) * 2;
    char *grown = realloc(to->data, room);
    if (grown == NULL) fail("out of memory", "");
    to->data = grown;
    to->room = room;
  }
  if (size > 0) memcpy(to->data + to->size, data, size);
  to->size += size;
  to->data[to->size] = '\0';
}

/* Adds the whole file; 0 when it cannot be opened. */
static int add_file(struct bytes *to, const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) return 0;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) add_bytes(to, chunk, got);
  fclose(file);
  return 1;
}

/* Gives -1 for anything else, the closing NUL included, so the \x check in add_escaped stops at
   the end of a short text instead of reading past it. */
static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* The bytes that an argument with escapes stands for: \\ \n \r \t \0 \xHH. */
static void add_escaped(struct bytes *to, const char *text) {
  for (const char *at = text; *at != '\0'; ++at) {
    char c = *at;
    if (c == '\\') {
      /* After a lone backslash at the end of the text this is the closing NUL, which matches no
         escape and fails, so the loop never steps beyond the text. */
      char next = *++at;
      if (next == 'n') {
        c = '\n';
      } else if (next == 'r') {
        c = '\r';
      } else if (next == 't') {
        c = '\t';
      } else if (next == '0') {
        c = '\0';
      } else if (next == '\\') {
        c = '\\';
      } else if (next == 'x' && hex_digit(at[1]) >= 0 && hex_digit(at[2]) >= 0) {
        /* For \x4A this is 4 * 16 + 10 = 74, the letter J. The step of 2 then leaves the position
           on the last digit, and the loop's own step moves past it. */
        c = (char)(hex_digit(at[1]) * 16 + hex_digit(at[2]));
        at += 2;
      } else {
        fail("unknown escape in", text);
      }
    }
    /* Added by length, not as a string, so that \0 becomes a real byte of the text. */
    add_bytes(to, &c, 1);
  }
}

static void write_bytes(const char *path, const struct bytes *what, const char *mode) {
  FILE *file = fopen(path, mode);
  if (file == NULL) fail("cannot open", path);
  /* The size is checked first because "touch" passes an empty buffer whose data is NULL. */
  if (what->size > 0 && fwrite(what->data, 1, what->size, file) != what->size)
    fail("cannot write", path);
  /* Buffered bytes may reach the file only on closing, so a full disk can show up here and not at
     fwrite. */
  if (fclose(file) != 0) fail("cannot write", path);
}

/* Takes both separators on every system. A path without one is returned whole, and one that ends
   in a separator gives an empty name. The result points into the path and lives only as long as it
   does. */
static const char *last_name_of(const char *path) {
  const char *name = path;
  for (const char *at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return name;
}

/* A file's time of last change, to the system's own precision. */
#ifdef _WIN32
typedef FILETIME file_time;
#else
typedef struct timespec file_time;
#endif

static file_time time_of(const char *path) {
  file_time time;
#ifdef _WIN32
  /* The sharing flags let the file be opened while other programs read, write or delete it, as far
     as they share it too; the backup flag is what lets a folder be opened. */
  HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (file == INVALID_HANDLE_VALUE || !GetFileTime(file, NULL, NULL, &time))
    fail("cannot read the time of", path);
  CloseHandle(file);
#else
  struct stat status;
  if (stat(path, &status) != 0) fail("cannot read the time of", path);
  time = status.st_mtim;
#endif
  return time;
}

static void set_time_of(const char *path, file_time time) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
  if (file == INVALID_HANDLE_VALUE || !SetFileTime(file, NULL, NULL, &time))
    fail("cannot set the time of", path);
  CloseHandle(file);
#else
  /* The first entry is the access time, which UTIME_OMIT leaves alone; only the time of last
     change is set. The system still moves the inode's change time (ctime) forward, so that one
     cannot be put back this way. */
  struct timespec times[2] = {{0, UTIME_OMIT}, time};
  if (utimensat(AT_FDCWD, path, times, 0) != 0) fail("cannot set the time of", path);
#endif
}

static int rename_file(const char *from, const char *to) {
#ifdef _WIN32
  /* The flag gives Windows what rename does on POSIX systems: a file already at the new name is
     replaced. */
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
#else
  return rename(from, to);
#endif
}

static int link_file(const char *existing, const char *added) {
#ifdef _WIN32
  /* CreateHardLinkA takes the new name first, the reverse of link. */
  return CreateHardLinkA(added, existing, NULL) ? 0 : -1;
#else
  return link(existing, added);
#endif
}

static void sleep_milliseconds(long milliseconds) {
#ifdef _WIN32
  Sleep((DWORD)milliseconds);
#else
  /* 1500 milliseconds become 1 second and 500000000 nanoseconds; the nanosecond part has to stay
     below one second. */
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  /* When a signal interrupts the sleep, nanosleep writes the time left into wait, so the next turn
     sleeps only the remainder. */
  while (nanosleep(&wait, &wait) != 0) {
  }
#endif
}

static int make_folder(const char *path) {
#ifdef _WIN32
  return _mkdir(path);
#else
  return mkdir(path, 0755);
#endif
}

/* The path of this program's own file. */
static void own_path(struct bytes *to) {
  char path[4096];
#ifdef _WIN32
  DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
  /* A path that fills the buffer may have been cut short, so it counts as a failure. */
  if (length == 0 || length >= sizeof path) fail("cannot find its own file", "");
#else
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  /* readlink adds no NUL and does not tell of a cut path, so a full buffer is refused; add_bytes
     supplies the NUL. */
  if (length <= 0 || (size_t)length >= sizeof path) fail("cannot find its own file", "");
#endif
  add_bytes(to, path, (size_t)length);
}

/* The commands' file: this program's path with its last extension (if any)
 * replaced by TEST_CODEC_COMMANDS_EXTENSION. */
static void commands_path(struct bytes *to) {
  own_path(to);
  const char *name = last_name_of(to->data);
  const char *dot = strrchr(name, '.');
  if (dot != NULL) to->size = (size_t)(dot - to->data);
  to->data[to->size] = '\0';
  add_bytes(to, TEST_CODEC_COMMANDS_EXTENSION, strlen(TEST_CODEC_COMMANDS_EXTENSION));
}

/* Starts this program again, not waited for, with the commands of
 * `commands_file` and the same first argument. */
static void start_in_background(const char *commands_file, const char *work_file) {
#ifdef _WIN32
  struct bytes self = {0};
  own_path(&self);
  struct bytes line = {0};
  /* Windows takes the command line as one string, so each path is put in quotes to keep its
     spaces: "SELF" --commands "FILE" "WORK". */
  const char *parts[] = {"\"",          self.data, "\" " TEST_CODEC_COMMANDS_OPTION " \"",
                         commands_file, "\" \"",   work_file,
                         "\""};
  for (size_t i = 0; i < sizeof parts / sizeof parts[0]; ++i)
    add_bytes(&line, parts[i], strlen(parts[i]));
  STARTUPINFOA startup = {0};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(self.data, line.data, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started))
    fail("cannot start itself with", commands_file);
  /* Closing the handles only gives up this program's hold on the new process; that process runs
     on. */
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
#else
  pid_t child = fork();
  if (child < 0) fail("cannot start itself with", commands_file);
  if (child == 0) {
    char *arguments[] = {(char *)"test-codec", (char *)TEST_CODEC_COMMANDS_OPTION,
                         (char *)commands_file, (char *)work_file, NULL};
    /* On success execv does not return. If it fails, _exit ends the child without flushing output
       buffers copied from the parent, and the parent does not learn of it. */
    execv("/proc/self/exe", arguments);
    _exit(97);
  }
#endif
}

/* Follows the commands line by line, cutting the loaded file into words in place. State between
   commands is the one text and the one remembered time; a command that ends the program returns or
   exits from within the loop. */
int main(int argc, char **argv) {
  /* Static: they live until the program ends by any of its exits, and so
   * are still reachable then for a leak check (the sanitizer build). */
  static struct bytes path = {0};
  if (argc >= 3 && strcmp(argv[1], TEST_CODEC_COMMANDS_OPTION) == 0) {
    add_bytes(&path, argv[2], strlen(argv[2]));
    /* Drops the option and its file so that the commands see the same arguments as in a direct
       start: after "--commands B.TXT P1.XXX", argv[1] is P1.XXX and argc is 2. */
    argv += 2;
    argc -= 2;
  } else {
    commands_path(&path);
  }
  static struct bytes commands = {0};
  if (!add_file(&commands, path.data)) return 0;
  /* An empty commands file leaves data NULL; this makes it an empty string that the loop can read. */
  add_bytes(&commands, "", 0);

  const char *work_file = argc >= 2 ? argv[1] : "";
  static struct bytes text = {0};
  file_time remembered_time = {0};
  add_bytes(&text, "", 0);
  char *line = commands.data;
  /* An empty line still begins with its newline here, so only the end of the commands, or a NUL
     byte among them, stops the loop. */
  while (line != NULL && *line != '\0') {
    char *end = strchr(line, '\n');
    if (end != NULL) *end = '\0';
    char *argument = strchr(line, ' ');
    /* Cuts at the first space only: "rename A B" becomes the word "rename" and the argument "A B". */
    if (argument != NULL) *argument++ = '\0';
    const char *file = argument != NULL && *argument != '\0' ? argument : work_file;
    if (*line == '\0') {
      /* An empty line says nothing. */
    } else if (strcmp(line, "expect-argument") == 0) {
      /* argc counts the program's name too, so 2 means exactly one argument. */
      if (argc != 2 || argument == NULL || strcmp(argv[1], argument) != 0) return 9;
    } else if (strcmp(line, "text") == 0) {
      text.size = 0;
      text.data[0] = '\0';
      add_escaped(&text, argument != NULL ? argument : "");
    } else if (strcmp(line, "add") == 0) {
      add_escaped(&text, argument != NULL ? argument : "");
    } else if (strcmp(line, "add-times") == 0) {
      char *what = NULL;
      /* strtol leaves what on the space after the count. For "add-times 3 ab" the bytes start at
         what + 1, and the text gains ababab; a count of zero or less adds nothing. */
      long times = argument != NULL ? strtol(argument, &what, 10) : 0;
      if (what == NULL || *what != ' ') fail("add-times needs a count and bytes", line);
      for (long i = 0; i < times; ++i) add_escaped(&text, what + 1);
    } else if (strcmp(line, "add-file") == 0) {
      add_file(&text, file);
    } else if (strcmp(line, "add-argument") == 0) {
      add_bytes(&text, work_file, strlen(work_file));
    } else if (strcmp(line, "add-argument-name") == 0) {
      const char *name = last_name_of(work_file);
      add_bytes(&text, name, strlen(name));
    } else if (strcmp(line, "add-arguments") == 0) {
      for (int i = 1; i < argc; ++i) {
        if (i > 1) add_bytes(&text, " ", 1);
        add_bytes(&text, argv[i], strlen(argv[i]));
      }
    } else if (strcmp(line, "upper-case") == 0 || strcmp(line, "lower-case") == 0) {
      int upper = line[0] == 'u';
      for (size_t i = 0; i < text.size; ++i) {
        char c = text.data[i];
        if (upper && c >= 'a' && c <= 'z') text.data[i] = (char)(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') text.data[i] = (char)(c - 'A' + 'a');
      }
    } else if (strcmp(line, "count") == 0) {
      char number[32];
      /* The length is formatted before the text is emptied: a text of 5 bytes becomes the single
         digit 5. */
      int length = snprintf(number, sizeof number, "%lu", (unsigned long)text.size);
      text.size = 0;
      add_bytes(&text, number, (size_t)length);
    } else if (strcmp(line, "write") == 0) {
      write_bytes(file, &text, "wb");
    } else if (strcmp(line, "append") == 0) {
      write_bytes(file, &text, "ab");
    } else if (strcmp(line, "touch") == 0) {
      struct bytes nothing = {0};
      /* Appending nothing creates a missing file and leaves the contents of an existing one as
         they are. */
      write_bytes(file, &nothing, "ab");
    } else if (strcmp(line, "remove") == 0) {
      /* The result is ignored, so removing a missing file is no failure. */
      remove(file);
    } else if (strcmp(line, "rename") == 0 || strcmp(line, "link") == 0) {
      char *second = argument != NULL ? strchr(argument, ' ') : NULL;
      if (second == NULL) fail("two names needed by", line);
      *second++ = '\0';
      int done = line[0] == 'r' ? rename_file(argument, second) : link_file(argument, second);
      if (done != 0) fail("cannot do it to", argument);
    } else if (strcmp(line, "remember-time") == 0) {
      /* There is one slot: a second remember-time replaces the first. */
      remembered_time = time_of(file);
    } else if (strcmp(line, "restore-time") == 0) {
      set_time_of(file, remembered_time);
    } else if (strcmp(line, "make-folder") == 0) {
      if (make_folder(file) != 0) fail("cannot make the folder", file);
    } else if (strcmp(line, "sleep") == 0) {
      sleep_milliseconds(argument != NULL ? strtol(argument, NULL, 10) : 0);
    } else if (strcmp(line, "exit") == 0) {
      return argument != NULL ? atoi(argument) : 0;
    } else if (strcmp(line, "exit-with-text") == 0) {
      /* The match is exact, so "kill" with a newline after it is not taken as a kill; atoi then
         gives 0 for it. */
      if (strcmp(text.data, "kill") == 0) test_program_end_as_killed();
      return atoi(text.data);
    } else if (strcmp(line, "start") == 0) {
      if (argument == NULL) fail("start needs a file of commands", line);
      /* The copy runs beside this one, which goes straight on to its next command. */
      start_in_background(argument, work_file);
    } else if (strcmp(line, "kill") == 0) {
      test_program_end_as_killed();
    } else {
      fail("unknown command", line);
    }
    /* The newline was overwritten above, so the saved position leads to the next line; a last line
       without one ends the loop. */
    line = end != NULL ? end + 1 : NULL;
  }
  return 0;
}
