/* tolvar-bench-floor: the least that a run of the program can do, as the
 * benchmark's yardstick. It makes exactly the file operations that the
 * program's rules force, and nothing that the program adds for its own
 * safety (no lock, no progress note, no repair of a torn entry, no kept
 * packet):
 *
 *   every message     CONFIG.DAT (open, one read, close) for the log's place,
 *                     the log (open for appending, one write, close), and
 *                     one write to the console when it is echoed
 *   every lookup      CONFIG.DAT, then Games.xtr (open, fstat for its length,
 *                     one read, close), scanned in place
 *   every append      open for appending, one write, close
 *   network selection CONFIG.DAT, then NETWORKS.DAT (open, one pread, close)
 *   a list read       open, fstat, one read, close
 *
 *   a keyed packet    the work file P1.XXX written (open, write, close), its
 *                     decoder started and waited for, the file read back
 *                     (open, fstat, read, close) and removed
 *
 * so that plain game data costs 24 calls per packet. It handles what the
 * benchmark feeds it: receive mode for plain and keyed game data, join
 * requests and replies, and send mode for a plain update to one node or a
 * broadcast. Anything else (a game without a registry entry, a damaged
 * packet, a decoder that fails, a file it cannot open) is not a floor run:
 * it stops with exit status 3 and says why.
 *
 * Built with FLOOR_SAFE defined (tolvar-bench-floor-safe) it also makes the
 * calls of the program's protections, in the same places and in the same
 * way: the lock and fstat of every append but the log's, the look for a
 * torn entry's note when a file ends on a page boundary, the progress note
 * of a receive run (one pwrite per append, with the check of the entry),
 * the lock of the folder around a decoder (which the decoder inherits), its
 * work file made anew with O_EXCL and its wait bounded through a pidfd,
 * the note beside a file for an entry that spans a page boundary, one
 * opening of a join's systems list for its test and its append, and the
 * progress file's own calls at the start and end of a receive run. It is
 * the floor with the calls our safety needs: what stands above it is the
 * program's own cost.
 *
 * Built with FLOOR_FLUSH as well (tolvar-bench-floor-flushed) it also ends
 * a run as the program does: every file appended to is opened as it is
 * first (made with O_EXCL only when missing, so that a file made new is
 * known), and at the run's end (before the progress goes, or before a send
 * reports "Proccessing") each is opened again, fstat'ed and fdatasync'ed
 * once, and the folder of each file made new is fsync'ed once (over 64
 * files, the file system is synced once instead); then the note beside each
 * file appended to, when there is one, is removed under the file's lock.
 *
 * Built with FLOOR_CACHE as well (in tolvar-bench-floor-full) it does not
 * read again what it already knows: CONFIG.DAT, NETWORKS.DAT and Games.xtr
 * are read again only when one stat shows another device, inode, size,
 * modification or change time, or when the file was modified so close to
 * the last read (within one tick of the file system's clock) that a later
 * change could carry the same times; registry bytes that serve a second
 * lookup are indexed by game, once; the log's descriptor is
 * kept while a stat of its path names the same file; and the progress note
 * is stored into a shared mapping of the progress file, in two slots that
 * each carry a sequence number and a check, so that a store cut off leaves
 * the other slot's note whole.
 *
 * Built with FLOOR_HASH as well (in tolvar-bench-floor-full) it does the
 * work of the journal of received contents: the SHA-256 of the inbound file
 * in one pass of 64 KiB reads before the first packet, the progress file
 * named by that digest in the network's own folder (made, and its parent
 * flushed, on a node's first run), the journal of that folder read at the
 * start and its line of the finished content appended and flushed at the
 * end, the four lines of the journal of events of a run (its start, the
 * inbound file, what it received, its end), and the check of every entry
 * and note in XXH3 in place of FNV-1a. The lines it writes there are laid
 * out as its own, of the same number and about the same length: no other
 * program reads them, and the identity check does not compare them.
 *
 * tolvar-bench-floor-full is the floor with every form: protections,
 * caching, flushes and the journal's hash pass.
 *
 * It is written apart from the program on purpose, in C, with no code and no
 * header of the project: a yardstick that shared the program's code would
 * share its costs. Its files must come out byte for byte as the program's
 * do, which bench/floor-identity.sh checks on every benchmark run; that
 * check, not a shared header, keeps its copy of the formats honest.
 *
 *   tolvar-bench-floor INBOUND .NET
 *   tolvar-bench-floor /S [/Tnode] /Iid /Ytype /Ffile [.net]
 */

#if defined(FLOOR_FLUSH) || defined(FLOOR_CACHE)
#define _GNU_SOURCE /* syncfs, the nanosecond times of struct stat */
#endif
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef FLOOR_CACHE
#include <sys/mman.h>
#endif
#ifdef FLOOR_HASH
#include <dirent.h>
#include <nettle/sha2.h>
#include <xxhash.h>
#endif

enum {
  CONFIG_SIZE = 5660,
  CONFIG_LOG_DIR = 123,
  CONFIG_DATA_DIR = 204,
  CONFIG_NODE = 954,
  NETWORK_RECORD = 100,
  NETWORK_DIR = 17,
  NETWORK_NODE = 86,
  NET_HEADER = 24,
  GAME_HEADER = 20,
  NAME_FIELD = 8,
  READ_AHEAD = 65536,
  LONGEST_BODY = 65535,
  LONGEST_RECORD = 32767,
  TEXT_FILE_LIMIT = 10240,
};

/* ------------------------------------------------------------ helpers */

static void not_a_floor_run(const char *why) {
  fprintf(stderr, "tolvar-bench-floor: %s\n", why);
  exit(3);
}

/* A growable buffer, never cleared. */
struct buffer {
  char *data;
  size_t size, capacity;
};

static void reserve(struct buffer *b, size_t capacity) {
  if (capacity <= b->capacity) return;
  b->data = realloc(b->data, capacity);
  if (b->data == NULL) not_a_floor_run("out of memory");
  b->capacity = capacity;
}

static void put(struct buffer *b, const void *bytes, size_t length) {
  reserve(b, b->size + length + 1);
  memcpy(b->data + b->size, bytes, length);
  b->size += length;
}

static void put_text(struct buffer *b, const char *text) { put(b, text, strlen(text)); }

/* A 16-bit value as a signed decimal. */
static void put_signed16(struct buffer *b, uint16_t value) {
  char digits[8];
  int length = snprintf(digits, sizeof digits, "%d", (int)(int16_t)value);
  put(b, digits, (size_t)length);
}

/* A node number as the unsigned 16-bit decimal it is. */
static void put_node(struct buffer *b, uint16_t value) {
  char digits[8];
  int length = snprintf(digits, sizeof digits, "%u", (unsigned)value);
  put(b, digits, (size_t)length);
}

static void put_u16(unsigned char *at, uint16_t value) {
  at[0] = (unsigned char)value;
  at[1] = (unsigned char)(value >> 8);
}

static void put_u32(unsigned char *at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

static uint16_t get_u16(const unsigned char *at) { return (uint16_t)(at[0] | at[1] << 8); }

static uint32_t get_u32(const unsigned char *at) {
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

static char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

/* Reads `length` bytes of the open file into `b`. */
static void read_open_length(int fd, size_t length, struct buffer *b) {
  reserve(b, length + 1);
  size_t got = 0;
  while (got < length) {
    ssize_t n = read(fd, b->data + got, length - got);
    if (n <= 0) break;
    got += (size_t)n;
  }
  b->size = got;
}

/* Reads the whole open file into `b` (fstat for its length, one read). */
static int read_open_file(int fd, struct buffer *b) {
  struct stat info;
  if (fstat(fd, &info) != 0) return 0;
  read_open_length(fd, (size_t)info.st_size, b);
  return 1;
}

/* The number rule: blanks, a sign, digits; modulo 65536. */
static uint16_t read_number(const char *text, size_t length) {
  size_t at = 0;
  while (at < length && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  int negative = 0;
  if (at < length && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  uint32_t value = 0;
  for (; at < length && text[at] >= '0' && text[at] <= '9'; ++at)
    value = value * 10 + (uint32_t)(text[at] - '0');
  return (uint16_t)(negative ? 0u - value : value);
}

/* ------------------------------------------------------------ host files */

static char config[CONFIG_SIZE];
static size_t config_length;
static struct buffer path;

#ifdef FLOOR_CACHE
/* What a file was when it was last read, so that one stat tells whether
 * the bytes kept from that read are still the file's. */
struct file_look {
  int known;
  struct buffer path; /* NUL-ended */
  struct stat info;
  struct timespec looked; /* taken before the read */
};

/* The tick of the clock that stamps a file's times: two changes within one
 * tick may leave the same times behind. */
static int64_t time_granularity_ns;

static int64_t nanoseconds(struct timespec t) { return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec; }

static struct timespec now(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t;
}

/* Whether `file` is still what `look` read: the same device, inode, size,
 * modification and change times, and modified longer than one tick before
 * that read (a file modified as it was read is "racily clean": a change in
 * the same tick would not show in its times, so it is read again). */
static int unchanged(const struct file_look *look, const char *file) {
  if (!look->known || strcmp(look->path.data, file) != 0) return 0;
  struct stat info;
  if (stat(file, &info) != 0) return 0;
  const struct stat *was = &look->info;
  return info.st_dev == was->st_dev && info.st_ino == was->st_ino && info.st_size == was->st_size &&
         nanoseconds(info.st_mtim) == nanoseconds(was->st_mtim) &&
         nanoseconds(info.st_ctim) == nanoseconds(was->st_ctim) &&
         nanoseconds(look->looked) - nanoseconds(was->st_mtim) > time_granularity_ns;
}

/* Records the read of `file`, open as `fd`, begun at `looked`. */
static void remember_look(struct file_look *look, const char *file, int fd,
                          struct timespec looked) {
  if (fstat(fd, &look->info) != 0) not_a_floor_run("cannot fstat a host file");
  look->path.size = 0;
  put(&look->path, file, strlen(file) + 1);
  look->looked = looked;
  look->known = 1;
}

static struct file_look config_look, networks_look, registry_look;
#endif

/* CONFIG.DAT, read anew each time the rules read it (with FLOOR_CACHE, each
 * time it may have changed). */
static void read_config(void) {
#ifdef FLOOR_CACHE
  if (unchanged(&config_look, "CONFIG.DAT")) return;
  struct timespec looked = now();
#endif
  int fd = open("CONFIG.DAT", O_RDWR | O_CLOEXEC);
  if (fd < 0) not_a_floor_run("no CONFIG.DAT");
#ifdef FLOOR_CACHE
  remember_look(&config_look, "CONFIG.DAT", fd, looked);
#endif
  ssize_t n = read(fd, config, CONFIG_SIZE);
  close(fd);
  config_length = n > 0 ? (size_t)n : 0;
}

/* `path` made of the string at `offset` of `bytes` and `name`. */
static void path_in(const char *bytes, size_t length, size_t offset, const char *name) {
  path.size = 0;
  if (offset < length) put(&path, bytes + offset, strnlen(bytes + offset, length - offset));
  put_text(&path, name);
  path.data[path.size] = '\0';
}

#ifdef FLOOR_CACHE
/* The log kept open while its path names the file that is open. */
static int log_fd = -1;
static struct buffer log_path;
static struct stat log_info;
#endif

static void log_entry(const char *text, size_t length, int echo) {
  read_config();
  path_in(config, config_length, CONFIG_LOG_DIR, "NETDAT0.LOG");
#ifdef FLOOR_CACHE
  struct stat named;
  if (log_fd < 0 || strcmp(log_path.data, path.data) != 0 || stat(path.data, &named) != 0 ||
      named.st_dev != log_info.st_dev || named.st_ino != log_info.st_ino) {
    if (log_fd >= 0) close(log_fd);
    log_fd = open(path.data, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log_fd < 0 || fstat(log_fd, &log_info) != 0) not_a_floor_run("no log");
    log_path.size = 0;
    put(&log_path, path.data, path.size + 1);
  }
  (void)!write(log_fd, text, length);
#else
  int fd = open(path.data, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) not_a_floor_run("no log");
  (void)!write(fd, text, length);
  close(fd);
#endif
  if (echo) (void)!write(STDOUT_FILENO, text, length);
}

static void log_text(const char *text, int echo) { log_entry(text, strlen(text), echo); }

static void log_buffer(const struct buffer *b, int echo) { log_entry(b->data, b->size, echo); }

struct network {
  struct buffer directory;
  uint16_t node;
};

static void select_network(struct network *selected, int net_number) {
  read_config();
  uint16_t configured =
      config_length >= CONFIG_NODE + 2 ? get_u16((unsigned char *)config + CONFIG_NODE) : 0;
  selected->directory.size = 0;
  if (configured != 0) {
    size_t length = strnlen(config + CONFIG_DATA_DIR, config_length - CONFIG_DATA_DIR);
    put(&selected->directory, config + CONFIG_DATA_DIR, length);
    selected->node = configured;
    return;
  }
  path_in(config, config_length, CONFIG_DATA_DIR, "NETWORKS.DAT");
#ifdef FLOOR_CACHE
  /* The record of the last net number read, while the table is unchanged. */
  static int record_of = -1;
  static char record[NETWORK_RECORD];
  if (record_of != net_number || !unchanged(&networks_look, path.data)) {
    struct timespec looked = now();
    int fd = open(path.data, O_RDWR | O_CLOEXEC);
    if (fd < 0) not_a_floor_run("no NETWORKS.DAT");
    remember_look(&networks_look, path.data, fd, looked);
    ssize_t n = pread(fd, record, sizeof record, (off_t)net_number * NETWORK_RECORD);
    close(fd);
    if (n != NETWORK_RECORD) not_a_floor_run("no record for the net number");
    record_of = net_number;
  }
#else
  int fd = open(path.data, O_RDWR | O_CLOEXEC);
  if (fd < 0) not_a_floor_run("no NETWORKS.DAT");
  char record[NETWORK_RECORD];
  ssize_t n = pread(fd, record, sizeof record, (off_t)net_number * NETWORK_RECORD);
  close(fd);
  if (n != NETWORK_RECORD) not_a_floor_run("no record for the net number");
#endif
  put(&selected->directory, record + NETWORK_DIR,
      strnlen(record + NETWORK_DIR, NETWORK_RECORD - NETWORK_DIR));
  selected->node = get_u16((unsigned char *)record + NETWORK_NODE);
}

#ifdef FLOOR_SAFE
enum { PAGE = 4096 };

static int progress_fd = -1; /* receive mode only */
static struct buffer note, note_path;

/* The check of an entry: whole, and of its prefixes up to each page
 * boundary in one pass (begin, add, value after each piece). */
#ifdef FLOOR_HASH
static XXH3_state_t *check_state;

static uint64_t entry_check(const void *bytes, size_t length) { return XXH3_64bits(bytes, length); }
static void check_begin(void) {
  if (check_state == NULL && (check_state = XXH3_createState()) == NULL)
    not_a_floor_run("out of memory");
  XXH3_64bits_reset(check_state);
}
static void check_add(const char *bytes, size_t length) {
  XXH3_64bits_update(check_state, bytes, length);
}
static uint64_t check_value(void) { return XXH3_64bits_digest(check_state); }
#else
static uint64_t check_on(uint64_t hash, const void *bytes, size_t length) {
  const unsigned char *at = bytes;
  for (size_t i = 0; i < length; ++i) hash = (hash ^ at[i]) * 1099511628211ull;
  return hash;
}

static uint64_t check_hash;
static uint64_t entry_check(const void *bytes, size_t length) {
  return check_on(14695981039346656037ull, bytes, length);
}
static void check_begin(void) { check_hash = 14695981039346656037ull; }
static void check_add(const char *bytes, size_t length) {
  check_hash = check_on(check_hash, bytes, length);
}
static uint64_t check_value(void) { return check_hash; }
#endif

#ifdef FLOOR_HASH
/* The inbound file's SHA-256 in hexadecimal, as the progress names it. */
static char content_digest[2 * SHA256_DIGEST_SIZE + 1];
#endif

#ifdef FLOOR_CACHE
/* The progress note in a shared mapping of the progress file: two slots,
 * each a sequence number (8 bytes), the note's length (4) and the check of
 * both and of the note (8), then the note. A store writes the slot that
 * does not hold the latest note, the check last, so that a store cut off
 * leaves the latest note whole in the other. */
enum { NOTE_SLOT = 4096, NOTE_SLOT_HEADER = 8 + 4 + 8 };
static unsigned char *progress_map;
static uint64_t note_sequence;

static void put_u64(unsigned char *at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = (unsigned char)(value >> (8 * i));
}
#endif

static void store_note(const char *bytes, size_t length) {
#ifdef FLOOR_CACHE
  if (progress_map != NULL) {
    if (length > NOTE_SLOT - NOTE_SLOT_HEADER) not_a_floor_run("a progress note too long");
    ++note_sequence;
    unsigned char *slot = progress_map + (note_sequence % 2) * NOTE_SLOT;
    memcpy(slot + NOTE_SLOT_HEADER, bytes, length);
    put_u64(slot, note_sequence);
    put_u32(slot + 8, (uint32_t)length);
    check_begin();
    check_add((const char *)slot, 12);
    check_add(bytes, length);
    put_u64(slot + 12, check_value());
    return;
  }
#endif
  (void)!pwrite(progress_fd, bytes, length, 0);
}

static void put_number(struct buffer *b, uint64_t value) {
  char digits[24];
  size_t at = sizeof digits;
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  digits[--at] = ' ';
  put(b, digits + at, sizeof digits - at);
}

/* The protections of one append to `fd`, the file at `file`, locked and
 * `start` long, then the write. */
static void write_protected(int fd, const char *file, uint64_t start, struct stat *info,
                            const char *bytes, size_t length) {
  if (progress_fd >= 0) {
    note.size = 0;
#ifdef FLOOR_HASH
    put_text(&note, "tolvar-progress 2 ");
    put_text(&note, content_digest);
    put_text(&note, " 0 0 0 0 0");
#else
    put_text(&note, "tolvar-progress 1 0 0 0 0 0");
#endif
    put_number(&note, 0);
    put(&note, " 4 0 0", 6);
    put_number(&note, (uint64_t)info->st_dev);
    put_number(&note, (uint64_t)info->st_ino);
    put_number(&note, start);
    put_number(&note, length);
    put_number(&note, entry_check(bytes, length));
    put_number(&note, strlen(file));
    put(&note, "\n", 1);
    put_text(&note, file);
    put(&note, "\n", 1);
    store_note(note.data, note.size);
  }
  int spans = length > 0 && start / PAGE != (start + length - 1) / PAGE;
  if (spans) {
    note_path.size = 0;
    put_text(&note_path, file);
    put_text(&note_path, ".appending");
    note_path.data[note_path.size] = '\0';
    note.size = 0;
    put(&note, "A", 1);
    put_number(&note, start);
    put_number(&note, length);
    put_number(&note, ((start + length - 1) / PAGE) - (start / PAGE));
    put(&note, "\n", 1);
    uint64_t checked = 0;
    check_begin();
    for (uint64_t boundary = (start / PAGE + 1) * PAGE; boundary < start + length;
         boundary += PAGE) {
      check_add(bytes + checked, boundary - start - checked);
      checked = boundary - start;
      put_number(&note, checked);
      put_number(&note, check_value());
      put(&note, "\n", 1);
    }
    /* The note file stays and is written in place, and cleared after. */
    int note_fd = open(note_path.data, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (note_fd >= 0) (void)!pwrite(note_fd, note.data, note.size, 0);
    (void)!write(fd, bytes, length);
    if (note_fd >= 0) {
      (void)!pwrite(note_fd, "-", 1, 0);
      close(note_fd);
    }
    return;
  }
  (void)!write(fd, bytes, length);
}

/* The lock and the length of a file opened for appending, and the look for
 * a torn entry's note when it ends on a page boundary. */
static uint64_t lock_and_measure(int fd, const char *file, struct stat *info) {
  flock(fd, LOCK_EX);
  fstat(fd, info);
  uint64_t length = (uint64_t)info->st_size;
  if (length > 0 && length % PAGE == 0) {
    note_path.size = 0;
    put_text(&note_path, file);
    put_text(&note_path, ".appending");
    note_path.data[note_path.size] = '\0';
    int note_fd = open(note_path.data, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (note_fd >= 0) {
      char first = '-';
      if (pread(note_fd, &first, 1, 0) == 1 && first == 'A') not_a_floor_run("a torn entry's note");
      close(note_fd);
    }
  }
  return length;
}
#endif

#ifdef FLOOR_FLUSH
/* The files appended to in this run, each once, and whether it made them. */
static struct buffer written_paths; /* NUL-ended paths, one after another */
static struct buffer written_made;  /* one byte per path: 1 when made new */

/* Where each path begins in `written_paths` and its index, by the path's
 * hash: an open-addressed table at most half full, as the program keeps its
 * files by path, so that a run over many files stays linear. */
struct written_slot {
  size_t at, index;
  int used;
};
static struct written_slot *written_table;
static size_t written_capacity;

static size_t written_slot_of(const char *file) {
  uint64_t hash = 14695981039346656037ull;
  for (const char *c = file; *c; ++c) hash = (hash ^ (unsigned char)*c) * 1099511628211ull;
  size_t slot = (size_t)hash & (written_capacity - 1);
  while (written_table[slot].used && strcmp(written_paths.data + written_table[slot].at, file) != 0)
    slot = (slot + 1) & (written_capacity - 1);
  return slot;
}

static void remember_written(const char *file, int made) {
  size_t count = written_made.size;
  if (2 * (count + 1) > written_capacity) {
    free(written_table);
    written_capacity = written_capacity ? 2 * written_capacity : 64;
    written_table = calloc(written_capacity, sizeof *written_table);
    if (written_table == NULL) not_a_floor_run("out of memory");
    size_t index = 0;
    for (size_t at = 0; at < written_paths.size; at += strlen(written_paths.data + at) + 1, ++index)
      written_table[written_slot_of(written_paths.data + at)] = (struct written_slot){at, index, 1};
  }
  struct written_slot *slot = &written_table[written_slot_of(file)];
  if (slot->used) {
    if (made) written_made.data[slot->index] = 1;
    return;
  }
  *slot = (struct written_slot){written_paths.size, count, 1};
  put(&written_paths, file, strlen(file) + 1);
  char flag = (char)made;
  put(&written_made, &flag, 1);
}

/* Opened as the program opens a file to append to: as it is, or made with
 * O_EXCL when missing. */
static int open_to_append(const char *file, int flags, int *made) {
  *made = 0;
  int fd = open(file, flags | O_CLOEXEC);
  if (fd >= 0 || errno != ENOENT) return fd;
  fd = open(file, flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) *made = 1;
  return fd;
}

/* Every file written, flushed once; the folder of each made new, once. Over
 * MANY_FILES files (the floor's node lies on one file system) the file
 * system at once, as tolvar does. */
enum { MANY_FILES = 64 };

static void flush_written(void) {
  size_t index = 0, count = written_made.size;
  if (count > MANY_FILES) {
    int fd = open(written_paths.data, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || syncfs(fd) != 0) not_a_floor_run("cannot flush");
    close(fd);
    return;
  }
  for (size_t at = 0; at < written_paths.size; at += strlen(written_paths.data + at) + 1, ++index) {
    int fd = open(written_paths.data + at, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || fdatasync(fd) != 0) not_a_floor_run("cannot flush");
    close(fd);
  }
  /* The folders flushed so far, NUL-ended one after another. */
  struct buffer folders = {NULL, 0, 0}, folder = {NULL, 0, 0};
  index = 0;
  for (size_t at = 0; at < written_paths.size; at += strlen(written_paths.data + at) + 1, ++index) {
    if (!written_made.data[index]) continue;
    const char *file = written_paths.data + at;
    const char *slash = strrchr(file, '/');
    folder.size = 0;
    if (slash == NULL) {
      put(&folder, ".", 1);
    } else {
      put(&folder, file, slash == file ? 1 : (size_t)(slash - file));
    }
    put(&folder, "", 1);
    int seen = 0;
    for (size_t f = 0; f < folders.size; f += strlen(folders.data + f) + 1) {
      if (strcmp(folders.data + f, folder.data) == 0) seen = 1;
    }
    if (seen) continue;
    put(&folders, folder.data, folder.size);
    int fd = open(folder.data, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) not_a_floor_run("cannot flush a folder");
    close(fd);
  }
  free(folder.data);
  free(folders.data);
}

/* The note beside each file appended to, removed under the file's lock. */
static void remove_notes(void) {
  struct buffer note_name = {NULL, 0, 0};
  for (size_t at = 0; at < written_paths.size; at += strlen(written_paths.data + at) + 1) {
    const char *file = written_paths.data + at;
    note_name.size = 0;
    put_text(&note_name, file);
    put_text(&note_name, ".appending");
    note_name.data[note_name.size] = '\0';
    struct stat info, held, named;
    if (lstat(note_name.data, &info) != 0) continue;
    int fd = open(file, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
        stat(file, &named) != 0) {
      not_a_floor_run("cannot lock a file to remove its note");
    }
    int note_fd = open(note_name.data, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    char first = 0;
    if (note_fd < 0 || pread(note_fd, &first, 1, 0) != 1 || first != '-') {
      not_a_floor_run("a note that is not cleared");
    }
    unlink(note_name.data);
    close(note_fd);
    close(fd);
  }
  free(note_name.data);
}
#endif

static void append_to(const char *file, const char *bytes, size_t length) {
#ifdef FLOOR_FLUSH
  int made;
  int fd = open_to_append(file, O_WRONLY | O_APPEND, &made);
  if (fd < 0) not_a_floor_run("cannot append");
  remember_written(file, made);
#else
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) not_a_floor_run("cannot append");
#endif
#ifdef FLOOR_SAFE
  struct stat info;
  uint64_t start = lock_and_measure(fd, file, &info);
  write_protected(fd, file, start, &info, bytes, length);
#else
  (void)!write(fd, bytes, length);
#endif
  close(fd);
}

/* ------------------------------------------------------------ registry */

static struct buffer registry;

/* The next line of `text` from `*at`: its start and length up to the CR. */
static size_t next_line(const char *text, size_t length, size_t *at, const char **line) {
  *line = text + *at;
  const char *cr = memchr(*line, '\r', length - *at);
  size_t line_length = cr ? (size_t)(cr - *line) : length - *at;
  *at = cr ? (*at + line_length + 2 < length ? *at + line_length + 2 : length) : length;
  return line_length;
}

/* The next four lines of `text` from `*at` that are not comments (an empty
   line counts as one), into `lines` and `lengths`; how many there were, fewer
   than four at the text's end. */
static int next_record(const char *text, size_t length, size_t *at, const char *lines[4],
                       size_t lengths[4]) {
  int count = 0;
  while (*at < length && count < 4) {
    lengths[count] = next_line(text, length, at, &lines[count]);
    if (lengths[count] == 0 || lines[count][0] != ';') ++count;
  }
  return count;
}

/* Whether a line, read up to a NUL, equals the upper-case `wanted`. */
static int line_matches(const char *line, size_t length, const char *wanted, size_t wanted_length) {
  if (length < wanted_length || (length > wanted_length && line[wanted_length] != '\0')) return 0;
  for (size_t i = 0; i < wanted_length; ++i) {
    if (upper(line[i]) != wanted[i]) return 0;
  }
  return 1;
}

static size_t name_length(const char *field) { return strnlen(field, NAME_FIELD); }

#ifdef FLOOR_CACHE
/* The registry's games by ID and type, made once from bytes that serve a
 * second lookup (bytes read again at every look are only scanned): an
 * open-addressed table, at most half full, of each game's first complete
 * record, the places of its lines 3 and 4 in `registry`. Names longer than a
 * field can match no packet and are left out. A miss is looked up each
 * time. */
struct indexed_game {
  char key[2 * NAME_FIELD]; /* ID and type upper-cased, NUL-padded */
  size_t at[2], length[2];  /* lines 3 and 4, read up to a NUL */
  int used;
};
static struct indexed_game *games;
static size_t games_capacity;
static int registry_indexed;

static size_t game_slot(const char *key) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < sizeof games->key; ++i)
    hash = (hash ^ (unsigned char)key[i]) * 1099511628211ull;
  size_t slot = (size_t)hash & (games_capacity - 1);
  while (games[slot].used && memcmp(games[slot].key, key, sizeof games->key) != 0)
    slot = (slot + 1) & (games_capacity - 1);
  return slot;
}

/* A line's upper-cased name up to a NUL into `key`; 0 when it is longer
 * than a field. */
static int name_key(const char *line, size_t length, char *key) {
  length = strnlen(line, length);
  if (length > NAME_FIELD) return 0;
  for (size_t i = 0; i < length; ++i) key[i] = upper(line[i]);
  return 1;
}

static void index_registry(void) {
  const char *text = registry.data;
  size_t length = registry.size, at = 0, lines_in_text = 1;
  for (size_t i = 0; i < length; ++i) lines_in_text += text[i] == '\r';
  /* A game per four lines at most: twice as many slots. */
  size_t capacity = 64;
  while (capacity < lines_in_text / 2 + 2) capacity *= 2;
  if (capacity > games_capacity) {
    free(games);
    games_capacity = capacity;
    games = malloc(games_capacity * sizeof *games);
    if (games == NULL) not_a_floor_run("out of memory");
  }
  memset(games, 0, games_capacity * sizeof *games);
  while (at < length) {
    const char *lines[4];
    size_t lengths[4];
    int count = next_record(text, length, &at, lines, lengths);
    char key[2 * NAME_FIELD] = {0};
    if (count < 4 || !name_key(lines[0], lengths[0], key) ||
        !name_key(lines[1], lengths[1], key + NAME_FIELD))
      continue;
    struct indexed_game *slot = &games[game_slot(key)];
    if (slot->used) continue; /* the first record of a game wins */
    memcpy(slot->key, key, sizeof key);
    for (int line = 2; line < 4; ++line) {
      slot->at[line - 2] = (size_t)(lines[line] - text);
      slot->length[line - 2] = strnlen(lines[line], lengths[line]);
    }
    slot->used = 1;
  }
  registry_indexed = 1;
}
#endif

/* Line 3 (which 'R') or 4 ('D') of the game's record into `value`. */
static void find_game(char *game_id, char *game_type, char which, struct buffer *value) {
  read_config();
  path_in(config, config_length, CONFIG_DATA_DIR, "Games.xtr");
  for (int i = 0; i < NAME_FIELD && game_id[i]; ++i) game_id[i] = upper(game_id[i]);
  for (int i = 0; i < NAME_FIELD && game_type[i]; ++i) game_type[i] = upper(game_type[i]);
  size_t id_length = name_length(game_id), type_length = name_length(game_type);
#ifdef FLOOR_CACHE
  if (unchanged(&registry_look, path.data)) {
    if (!registry_indexed) index_registry();
    char key[2 * NAME_FIELD] = {0};
    memcpy(key, game_id, id_length);
    memcpy(key + NAME_FIELD, game_type, type_length);
    const struct indexed_game *hit = &games[game_slot(key)];
    if (!hit->used) not_a_floor_run("no registry entry for the game");
    int line = which == 'D' ? 1 : 0;
    value->size = 0;
    put(value, registry.data + hit->at[line], hit->length[line]);
    value->data[value->size] = '\0';
    return;
  } else {
    struct timespec looked = now();
    int fd = open(path.data, O_RDWR | O_CLOEXEC);
    if (fd < 0) not_a_floor_run("no Games.xtr");
    remember_look(&registry_look, path.data, fd, looked);
    read_open_length(fd, (size_t)registry_look.info.st_size, &registry);
    close(fd);
    registry_indexed = 0;
  }
#else
  int fd = open(path.data, O_RDWR | O_CLOEXEC);
  if (fd < 0 || !read_open_file(fd, &registry)) not_a_floor_run("no Games.xtr");
  close(fd);
#endif

  const char *text = registry.data;
  size_t length = registry.size, at = 0;
  while (at < length) {
    const char *lines[4];
    size_t lengths[4];
    int count = next_record(text, length, &at, lines, lengths);
    if (count == 4 && line_matches(lines[0], lengths[0], game_id, id_length) &&
        line_matches(lines[1], lengths[1], game_type, type_length)) {
      int line = which == 'D' ? 3 : 2;
      value->size = 0;
      put(value, lines[line], strnlen(lines[line], lengths[line]));
      value->data[value->size] = '\0';
      return;
    }
  }
  not_a_floor_run("no registry entry for the game");
}

/* ------------------------------------------------------------ journal */

#ifdef FLOOR_HASH
#if !defined(FLOOR_SAFE) || !defined(FLOOR_FLUSH)
#error "the journal's work comes with the protections and the flushes"
#endif
static struct buffer node_folder, net_folder, journal_line, journal_file;

/* `folder` made when missing, and then `parent` flushed, so that the
 * folder outlives a crash. */
static void make_folder(const char *folder, const char *parent) {
  if (mkdir(folder, 0755) == 0) {
    int fd = open(parent[0] ? parent : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) not_a_floor_run("cannot flush a journal's folder");
    close(fd);
  } else if (errno != EEXIST) {
    not_a_floor_run("cannot make a journal's folder");
  }
}

/* The node's own folder: TOLVAR in the data folder. */
static void make_node_folder(void) {
  read_config();
  path_in(config, config_length, CONFIG_DATA_DIR, "TOLVAR");
  node_folder.size = 0;
  put(&node_folder, path.data, path.size + 1);
  path_in(config, config_length, CONFIG_DATA_DIR, "");
  make_folder(node_folder.data, path.data);
}

/* The network's own folder in the node's. */
static void make_net_folder(int net_number) {
  char name[16];
  net_folder.size = 0;
  put(&net_folder, node_folder.data, node_folder.size - 1);
  put(&net_folder, name, (size_t)snprintf(name, sizeof name, "/NET%d", net_number) + 1);
  make_folder(net_folder.data, node_folder.data);
}

/* `journal_file` made of `folder` and `name`. */
static void journal_path_of(const struct buffer *folder, const char *name) {
  journal_file.size = 0;
  put(&journal_file, folder->data, folder->size - 1);
  put(&journal_file, "/", 1);
  put(&journal_file, name, strlen(name) + 1);
}

/* One line appended to `file` under its lock, as every append is made. */
static void append_journal_line(const char *file, int *made) {
  int fd = open_to_append(file, O_WRONLY | O_APPEND, made);
  struct stat held, named;
  if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
      stat(file, &named) != 0) {
    not_a_floor_run("cannot append to a journal");
  }
  (void)!write(fd, journal_line.data, journal_line.size);
  close(fd);
}

/* A line of the journal of events: the time, the run, the event and its
 * fields, in a layout of the floor's own. */
static void journal_event(const char *event, const char *fields) {
  char stamp[96];
  struct timespec at;
  clock_gettime(CLOCK_REALTIME, &at);
  struct tm utc;
  gmtime_r(&at.tv_sec, &utc);
  snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", utc.tm_year + 1900,
           utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
           at.tv_nsec / 1000000 % 1000);
  journal_line.size = 0;
  put_text(&journal_line, "{\"time\":\"");
  put_text(&journal_line, stamp);
  put_text(&journal_line, "\",\"run\":1,\"program\":\"tolvar-bench-floor-full\",\"event\":\"");
  put_text(&journal_line, event);
  put_text(&journal_line, "\"");
  put_text(&journal_line, fields);
  put_text(&journal_line, "}\n");
  int made;
  journal_path_of(&node_folder, "JOURNAL.JSONL");
  append_journal_line(journal_file.data, &made);
}

/* The run's start in the journal of events, after a look at its last
 * lines for the run's number. */
static void journal_start(const char *inbound_path, const char *net_argument) {
  make_node_folder();
  journal_path_of(&node_folder, "JOURNAL.JSONL");
  int fd = open(journal_file.data, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info;
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      off_t from = info.st_size > READ_AHEAD ? info.st_size - READ_AHEAD : 0;
      reserve(&journal_line, READ_AHEAD);
      (void)!pread(fd, journal_line.data, (size_t)(info.st_size - from), from);
    }
    close(fd);
  }
  char fields[256];
  snprintf(fields, sizeof fields, ",\"arguments\":[\"%s\",\"%s\"],\"directory\":\".\"",
           inbound_path, net_argument);
  journal_event("start", fields);
}

/* The SHA-256 of the open inbound file, `length` long, in 64 KiB reads. */
static void digest_content(int fd, uint64_t length, unsigned char *piece) {
  struct sha256_ctx state;
  sha256_init(&state);
  for (uint64_t at = 0; at < length;) {
    size_t wanted = length - at < READ_AHEAD ? (size_t)(length - at) : READ_AHEAD;
    ssize_t got = pread(fd, piece, wanted, (off_t)at);
    if (got <= 0) not_a_floor_run("cannot read the inbound file");
    sha256_update(&state, (size_t)got, piece);
    at += (uint64_t)got;
  }
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&state, sizeof digest, digest);
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < sizeof digest; ++i) {
    content_digest[2 * i] = hex[digest[i] >> 4];
    content_digest[2 * i + 1] = hex[digest[i] & 0xf];
  }
  content_digest[2 * SHA256_DIGEST_SIZE] = '\0';
}

/* The network folder's journal of received contents read whole, and the
 * folder listed for the progress of contents that this one begins with. */
static void read_received_journal(void) {
  journal_path_of(&net_folder, "RECEIVED.JNL");
  int fd = open(journal_file.data, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct buffer lines = {NULL, 0, 0};
    read_open_file(fd, &lines);
    close(fd);
    free(lines.data);
  }
  DIR *folder = opendir(net_folder.data);
  if (folder == NULL) not_a_floor_run("cannot list the network's folder");
  while (readdir(folder) != NULL) {
  }
  closedir(folder);
}

/* The content noted finished in the network folder's journal, the journal
 * flushed, and its folder when the journal was made new. */
static void note_finished(uint64_t length) {
  journal_line.size = 0;
  put_text(&journal_line, "finished ");
  put_text(&journal_line, content_digest);
  char number[32];
  put(&journal_line, number,
      (size_t)snprintf(number, sizeof number, " %llu ", (unsigned long long)length));
  put_text(&journal_line, "2026-01-01T00:00:00Z\n");
  journal_path_of(&net_folder, "RECEIVED.JNL");
  int made;
  append_journal_line(journal_file.data, &made);
  int fd = open(journal_file.data, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0 || fdatasync(fd) != 0) not_a_floor_run("cannot flush");
  close(fd);
  if (made) {
    fd = open(net_folder.data, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) not_a_floor_run("cannot flush a folder");
    close(fd);
  }
}
#endif

/* ------------------------------------------------------------ codec */

extern char **environ;

/* The text of a keyed packet through its decoder: the work file P1.XXX
 * written, GDE<key>.EXE started on it and waited for, the file read back
 * (at most a packet's text) and removed. With FLOOR_SAFE under the lock
 * of the folder, which the decoder inherits, the work file made anew with
 * O_EXCL, and the wait bounded by a poll of the child's pidfd. */
static void decode(uint16_t key, const unsigned char *text, size_t length, struct buffer *decoded) {
  enum { LONGEST_RESULT = LONGEST_BODY - GAME_HEADER, WAIT_STEP_MS = 100 };
#ifdef FLOOR_SAFE
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || flock(folder, LOCK_EX | LOCK_NB) != 0) not_a_floor_run("cannot lock .");
  unlink("P1.XXX");
  int fd = open("P1.XXX", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
#else
  int fd = open("P1.XXX", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
#endif
  if (fd < 0 || write(fd, text, length) != (ssize_t)length) not_a_floor_run("no work file");
  close(fd);
  char program[32], name[24];
  snprintf(name, sizeof name, "GDE%d.EXE", (int)(int16_t)key);
  snprintf(program, sizeof program, "./%s", name);
  char *arguments[] = {name, "P1.XXX", NULL};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
#ifdef FLOOR_SAFE
  posix_spawn_file_actions_adddup2(&actions, folder, folder); /* the lock goes along */
#endif
  pid_t child;
  if (posix_spawn(&child, program, &actions, NULL, arguments, environ) != 0)
    not_a_floor_run("cannot start the decoder");
  posix_spawn_file_actions_destroy(&actions);
  int status;
#ifdef FLOOR_SAFE
  int child_fd = (int)syscall(SYS_pidfd_open, child, 0);
  if (child_fd < 0) not_a_floor_run("no pidfd");
  while (waitpid(child, &status, WNOHANG) == 0) {
    struct pollfd ready = {child_fd, POLLIN, 0};
    (void)!poll(&ready, 1, WAIT_STEP_MS);
  }
  close(child_fd);
#else
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
#endif
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) not_a_floor_run("the decoder failed");
#ifdef FLOOR_SAFE
  fd = open("P1.XXX", O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
#else
  fd = open("P1.XXX", O_RDONLY | O_CLOEXEC);
#endif
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) not_a_floor_run("no work file after the decoder");
  size_t wanted = (size_t)info.st_size > LONGEST_RESULT ? LONGEST_RESULT + 1 : (size_t)info.st_size;
  read_open_length(fd, wanted, decoded);
  close(fd);
  unlink("P1.XXX");
#ifdef FLOOR_SAFE
  close(folder);
#endif
  if (decoded->size > LONGEST_RESULT) not_a_floor_run("a decoder's result too long");
}

/* ------------------------------------------------------------ receive */

static struct buffer entry, value, record_bytes, decoded;

static void deliver(const char *file, const char *data, size_t length) {
  if (length > LONGEST_RECORD) not_a_floor_run("data too long for a record");
  record_bytes.size = 0;
  put_signed16(&record_bytes, (uint16_t)length);
  put(&record_bytes, "\r\n", 2);
  put(&record_bytes, data, length);
  append_to(file, record_bytes.data, record_bytes.size);
}

static void put_name(struct buffer *b, const char *field) { put(b, field, name_length(field)); }

/* The inbound file, read ahead in 64 KiB pieces. */
struct inbound {
  int fd;
  unsigned char *data;
  size_t have, at;
};

/* At least `count` bytes from where the reader stands, or none. */
static const unsigned char *take(struct inbound *in, size_t count) {
  if (in->have - in->at < count) {
    memmove(in->data, in->data + in->at, in->have - in->at);
    in->have -= in->at;
    in->at = 0;
    while (in->have < count) {
      ssize_t n = read(in->fd, in->data + in->have, READ_AHEAD);
      if (n <= 0) return NULL;
      in->have += (size_t)n;
    }
  }
  const unsigned char *bytes = in->data + in->at;
  in->at += count;
  return bytes;
}

static void reply(const unsigned char *request, uint16_t code, const struct network *net,
                  uint32_t sent) {
  unsigned char packet[NET_HEADER + GAME_HEADER];
  memcpy(packet, request, sizeof packet);
  put_u16(packet + 0, get_u16(request + 4)); /* to the node that asked */
  put_u16(packet + 4, net->node);
  put_u16(packet + 6, 0);
  put_u16(packet + 12, 0);
  put_u32(packet + 14, sent);
  put_u32(packet + 18, GAME_HEADER);
  put_u16(packet + NET_HEADER + 18, code);
  path.size = 0;
  put(&path, net->directory.data, net->directory.size);
  put_text(&path, "P1.NET");
  path.data[path.size] = '\0';
  append_to(path.data, (const char *)packet, sizeof packet);
}

static struct network network;
static struct buffer list, list_path;

/* The systems list of a game type: the network's folder, "G", the type. */
static void point_list_path_at(const char *type) {
  list_path.size = 0;
  put(&list_path, network.directory.data, network.directory.size);
  put(&list_path, "G", 1);
  put_name(&list_path, type);
  put_text(&list_path, ".NET");
  list_path.data[list_path.size] = '\0';
}

static void join_request(const unsigned char *packet, int net_number) {
  uint16_t asking = get_u16(packet + 4);
  uint32_t sent = (uint32_t)time(NULL);
  select_network(&network, net_number);
  char id[NAME_FIELD], type[NAME_FIELD], arrived_type[NAME_FIELD];
  memcpy(id, packet + NET_HEADER, NAME_FIELD);
  memcpy(type, packet + NET_HEADER + NAME_FIELD, NAME_FIELD);
  memcpy(arrived_type, type, NAME_FIELD);
  find_game(id, type, 'R', &value);
  if (strcmp(value.data, "01") == 0 || strcmp(value.data, "00") == 0 ||
      strcmp(value.data, "10") == 0) {
    reply(packet, 3, &network, sent);
    log_text(value.data[0] == '0' && value.data[1] == '1' ? "REQ denied(Not REQable)...\r\n"
                                                          : "REQ denied(Not Hosted)...\r\n",
             1);
    return;
  }
  if (strcmp(value.data, "11") != 0) return;

  point_list_path_at(arrived_type);
#ifdef FLOOR_SAFE
  /* One opening for the test and the append, under one lock. */
  int fd = open(list_path.data, O_RDWR | O_APPEND | O_CLOEXEC);
  struct stat info;
  uint64_t start = 0;
  list.size = 0;
  if (fd >= 0) {
    start = lock_and_measure(fd, list_path.data, &info);
    reserve(&list, start + 1);
    list.size = start > 0 ? (size_t)read(fd, list.data, start) : 0;
  }
#else
  int fd = open(list_path.data, O_RDWR | O_CLOEXEC);
  list.size = 0;
#endif
  if (fd < 0) {
    log_text("Tolvarix Error(LFF): Can not read file.\r\n", 1);
  } else {
#ifndef FLOOR_SAFE
    read_open_file(fd, &list);
    close(fd);
#endif
    /* A line ends at CR LF, a bare LF, a lone CR or the end of the text. */
    for (size_t at = 0; at < list.size;) {
      size_t end = at;
      while (end < list.size && list.data[end] != '\r' && list.data[end] != '\n') ++end;
      if (read_number(list.data + at, end - at) == asking) {
#ifdef FLOOR_SAFE
        close(fd);
#endif
        reply(packet, 4, &network, sent);
        log_text("REQ Failed alreadyin...\r\n", 1);
        return;
      }
      at = end;
      if (at < list.size && list.data[at] == '\r') ++at;
      if (at < list.size && list.data[at] == '\n') ++at;
    }
  }
  entry.size = 0;
  put_text(&entry, "Adding node @");
  put_node(&entry, asking);
  put_text(&entry, " (Type:");
  put_name(&entry, arrived_type);
  put_text(&entry, ")\r\n");
  log_buffer(&entry, 1);
  entry.size = 0;
  if (list.size > 0 && list.data[list.size - 1] == '\r')
    put(&entry, "\n", 1);
  else if (list.size > 0 && list.data[list.size - 1] != '\n')
    put(&entry, "\r\n", 2);
  put_node(&entry, asking);
  put(&entry, "\r\n", 2);
#ifdef FLOOR_SAFE
  int made = 0;
  if (fd < 0) {
#ifdef FLOOR_FLUSH
    fd = open_to_append(list_path.data, O_RDWR | O_APPEND, &made);
#else
    fd = open(list_path.data, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
#endif
    if (fd < 0) not_a_floor_run("cannot make the systems list");
    start = lock_and_measure(fd, list_path.data, &info);
  }
  write_protected(fd, list_path.data, start, &info, entry.data, entry.size);
#ifdef FLOOR_FLUSH
  remember_written(list_path.data, made);
#else
  (void)made;
#endif
  close(fd);
#else
  append_to(list_path.data, entry.data, entry.size);
#endif
  reply(packet, 2, &network, sent);
  log_text("REQ accepted...\r\n", 1);

  memcpy(id, packet + NET_HEADER, NAME_FIELD);
  memcpy(type, packet + NET_HEADER + NAME_FIELD, NAME_FIELD);
  find_game(id, type, 'D', &value);
  entry.size = 0;
  put_text(&entry, "Added: ");
  put_node(&entry, asking);
  char net_text[16];
  put(&entry, net_text, (size_t)snprintf(net_text, sizeof net_text, "-%d\r\n", net_number));
  deliver(value.data, entry.data, entry.size);
}

/* Every buffer goes back before the end, so that a leak checker in the
 * sanitized build has nothing to say. */
static void release_buffers(void) {
  struct buffer *buffers[] = {&path,      &registry,          &entry,  &value, &record_bytes, &list,
                              &list_path, &network.directory, &decoded};
  for (size_t i = 0; i < sizeof buffers / sizeof buffers[0]; ++i) free(buffers[i]->data);
#ifdef FLOOR_SAFE
  free(note.data);
  free(note_path.data);
#endif
#ifdef FLOOR_FLUSH
  free(written_paths.data);
  free(written_made.data);
  free(written_table);
#endif
#ifdef FLOOR_CACHE
  if (log_fd >= 0) close(log_fd);
  struct file_look *looks[] = {&config_look, &networks_look, &registry_look};
  for (size_t i = 0; i < sizeof looks / sizeof looks[0]; ++i) free(looks[i]->path.data);
  free(log_path.data);
  free(games);
#endif
#ifdef FLOOR_HASH
  free(node_folder.data);
  free(net_folder.data);
  free(journal_line.data);
  free(journal_file.data);
  XXH3_freeState(check_state);
#endif
}

static int receive(const char *inbound_path, int net_number) {
  struct inbound in = {0, NULL, 0, 0};
  in.fd = open(inbound_path, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (in.fd < 0 || fstat(in.fd, &info) != 0) not_a_floor_run("no inbound file");
  in.data = malloc(2 * READ_AHEAD + NET_HEADER + GAME_HEADER);
  if (in.data == NULL) not_a_floor_run("out of memory");
#ifdef FLOOR_SAFE
  read_config();
  struct buffer progress_path = {NULL, 0, 0};
#ifdef FLOOR_HASH
  /* The progress of this content, in the network's folder. */
  digest_content(in.fd, (uint64_t)info.st_size, in.data);
  make_net_folder(net_number);
  read_received_journal();
  char fields[256];
  snprintf(fields, sizeof fields,
           ",\"path\":\"%s\",\"size\":%lld,\"device\":%llu,\"inode\":%llu,\"sha256\":\"%s\"",
           inbound_path, (long long)info.st_size, (unsigned long long)info.st_dev,
           (unsigned long long)info.st_ino, content_digest);
  journal_event("inbound", fields);
  journal_path_of(&net_folder, "RECEIVE-");
  put(&progress_path, journal_file.data, journal_file.size - 1);
  put_text(&progress_path, content_digest);
  put(&progress_path, ".PRG", 5);
  int progress_made;
  progress_fd = open_to_append(progress_path.data, O_RDWR, &progress_made);
  remember_written(progress_path.data, progress_made);
#else
  char progress_name[80];
  snprintf(progress_name, sizeof progress_name, "RECEIVE-%llu-%llu.PRG",
           (unsigned long long)info.st_dev, (unsigned long long)info.st_ino);
  path_in(config, config_length, CONFIG_DATA_DIR, progress_name);
  put(&progress_path, path.data, path.size + 1);
  progress_fd = open(progress_path.data, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
#endif
  struct stat progress_info;
  reserve(&note, 4096);
  if (progress_fd < 0 || flock(progress_fd, LOCK_EX) != 0 ||
      fstat(progress_fd, &progress_info) != 0 || read(progress_fd, note.data, 4096) != 0) {
    not_a_floor_run("no progress file, or one left by a run that was cut off");
  }
#ifdef FLOOR_CACHE
  /* A file that cannot be mapped keeps its notes by pwrite. */
  if (ftruncate(progress_fd, 2 * NOTE_SLOT) == 0) {
    void *map = mmap(NULL, 2 * NOTE_SLOT, PROT_READ | PROT_WRITE, MAP_SHARED, progress_fd, 0);
    if (map != MAP_FAILED) progress_map = map;
  }
#endif
#endif
  uint64_t left = (uint64_t)info.st_size;
  while (left > 0) {
    const unsigned char *headers = take(&in, NET_HEADER + GAME_HEADER);
    if (headers == NULL) not_a_floor_run("damaged packet");
    uint32_t body = get_u32(headers + 18);
    if (body < GAME_HEADER || body > LONGEST_BODY || NET_HEADER + (uint64_t)body > left)
      not_a_floor_run("damaged packet");
    left -= NET_HEADER + (uint64_t)body;
    unsigned char packet[NET_HEADER + GAME_HEADER];
    memcpy(packet, headers, sizeof packet);
    uint16_t request = get_u16(packet + NET_HEADER + 18);
    const unsigned char *text = take(&in, body - GAME_HEADER);
    if (text == NULL) not_a_floor_run("damaged packet");

    char id[NAME_FIELD], type[NAME_FIELD];
    memcpy(id, packet + NET_HEADER, NAME_FIELD);
    memcpy(type, packet + NET_HEADER + NAME_FIELD, NAME_FIELD);
    entry.size = 0;
    put_text(&entry, "  Recieving ");
    put_name(&entry, id);
    put(&entry, "/", 1);
    put_name(&entry, type);
    put(&entry, "...", 3);
    log_buffer(&entry, 1);
    switch (request) {
      case 1:
        join_request(packet, net_number);
        break;
      case 2:
        log_text("REQ sucessfull...", 1);
        break;
      case 3:
        log_text("REQ Failed...", 1);
        break;
      case 4:
        log_text("Alreadyin..", 1);
        break;
      default:
        if (get_u16(packet + NET_HEADER + 16) != 0) {
          decode(get_u16(packet + NET_HEADER + 16), text, body - GAME_HEADER, &decoded);
          find_game(id, type, 'D', &value);
          deliver(value.data, decoded.data, decoded.size);
          break;
        }
        find_game(id, type, 'D', &value);
        deliver(value.data, (const char *)text, body - GAME_HEADER);
    }
    log_text("\r\n", 1);
  }
#ifdef FLOOR_FLUSH
  flush_written();
#endif
#ifdef FLOOR_HASH
  /* The last note, flushed, before the journal says the content is done. */
  note.size = 0;
  put_text(&note, "tolvar-progress 2 ");
  put_text(&note, content_digest);
  put_text(&note, " finished\n");
  store_note(note.data, note.size);
#ifdef FLOOR_CACHE
  if (progress_map != NULL ? msync(progress_map, 2 * NOTE_SLOT, MS_SYNC) != 0
                           : fdatasync(progress_fd) != 0)
#else
  if (fdatasync(progress_fd) != 0)
#endif
    not_a_floor_run("cannot flush the progress");
  note_finished((uint64_t)info.st_size);
#endif
#ifdef FLOOR_SAFE
  unlink(progress_path.data);
#ifdef FLOOR_CACHE
  if (progress_map != NULL) munmap(progress_map, 2 * NOTE_SLOT);
  progress_map = NULL;
#endif
  close(progress_fd);
  progress_fd = -1;
  free(progress_path.data);
#endif
#ifdef FLOOR_HASH
  journal_event("received", ",\"delivered\":0,\"not_delivered\":0,\"kept\":0,\"answered\":0");
#endif
  close(in.fd);
  free(in.data);
  log_text("\r\n", 0);
#ifdef FLOOR_FLUSH
  remove_notes();
#endif
#ifdef FLOOR_HASH
  journal_event("end", ",\"status\":0");
#endif
  return 0;
}

/* ------------------------------------------------------------ send */

static int send_update(int argc, char **argv) {
  char id[NAME_FIELD] = {0}, type[NAME_FIELD] = {0};
  uint16_t to_node = 0;
  int net_number = 0;
  struct buffer text = {NULL, 0, 0};
  for (int i = 2; i < argc; ++i) {
    const char *argument = argv[i];
    if (argument[0] == '.') {
      net_number = (int16_t)read_number(argument + 1, strlen(argument + 1));
    } else if (argument[0] == '/' && argument[1] == 'T') {
      to_node = read_number(argument + 2, strlen(argument + 2));
    } else if (argument[0] == '/' && (argument[1] == 'I' || argument[1] == 'Y')) {
      size_t length = strlen(argument + 2);
      if (length >= NAME_FIELD) not_a_floor_run("name too long");
      memcpy(argument[1] == 'I' ? id : type, argument + 2, length + 1);
    } else if (argument[0] == '/' && argument[1] == 'F') {
      int fd = open(argument + 2, O_RDWR | O_CLOEXEC);
      if (fd < 0 || !read_open_file(fd, &text)) not_a_floor_run("no text file");
      close(fd);
      text.size = strnlen(text.data, text.size);
      if (text.size > TEXT_FILE_LIMIT) not_a_floor_run("text file too long");
    } else {
      not_a_floor_run("an option the floor does not take");
    }
  }
  if (text.data == NULL || !id[0] || !type[0]) not_a_floor_run("an update needs /I, /Y and /F");
  uint32_t sent = (uint32_t)time(NULL);
  select_network(&network, net_number);

  list.size = 0;
  size_t nodes = 0;
  if (to_node == 0) {
    point_list_path_at(type);
    int fd = open(list_path.data, O_RDWR | O_CLOEXEC);
    struct buffer lines = {NULL, 0, 0};
    if (fd < 0 || !read_open_file(fd, &lines)) not_a_floor_run("no systems list");
    close(fd);
    reserve(&list, 2 * lines.size + 2);
    for (size_t at = 0; at < lines.size;) {
      size_t end = at;
      while (end < lines.size && lines.data[end] != '\r' && lines.data[end] != '\n') ++end;
      put_u16((unsigned char *)list.data + 2 * nodes++, read_number(lines.data + at, end - at));
      at = end;
      if (at < lines.size && lines.data[at] == '\r') ++at;
      if (at < lines.size && lines.data[at] == '\n') ++at;
    }
    free(lines.data);
    if (nodes == 0 || nodes > 0xffff) not_a_floor_run("no systems list");
    list.size = 2 * nodes;
  }

  unsigned char header[NET_HEADER] = {0}, game[GAME_HEADER] = {0};
  put_u16(header + 0, to_node);
  put_u16(header + 4, network.node);
  put_u16(header + 8, 27);
  put_u16(header + 10, 1);
  put_u16(header + 12, (uint16_t)nodes);
  put_u32(header + 14, sent);
  put_u32(header + 18, (uint32_t)(GAME_HEADER + text.size));
  memcpy(game, id, NAME_FIELD);
  memcpy(game + NAME_FIELD, type, NAME_FIELD);
  struct buffer packet = {NULL, 0, 0};
  put(&packet, header, sizeof header);
  put(&packet, list.data, list.size);
  put(&packet, game, sizeof game);
  put(&packet, text.data, text.size);
  path.size = 0;
  put(&path, network.directory.data, network.directory.size);
  put_text(&path, "P1.NET");
  path.data[path.size] = '\0';
  append_to(path.data, packet.data, packet.size);
  free(packet.data);
  free(text.data);
#ifdef FLOOR_FLUSH
  flush_written();
#endif

  entry.size = 0;
  put_text(&entry, "Proccessing(");
  put_signed16(&entry, to_node);
  put_text(&entry, "): 27/1.\r\n");
  (void)!write(STDOUT_FILENO, entry.data, entry.size);
#ifdef FLOOR_FLUSH
  remove_notes();
#endif
  return 0;
}

int main(int argc, char **argv) {
#ifdef FLOOR_CACHE
  struct timespec tick;
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) not_a_floor_run("no coarse clock");
  time_granularity_ns = nanoseconds(tick);
#endif
  const char banner[] = "Tolvar " TOLVAR_VERSION "\r\n";
  (void)!write(STDOUT_FILENO, banner, sizeof banner - 1);
#ifdef FLOOR_HASH
  if (argc >= 3 && strcmp(argv[1], "/S") != 0) journal_start(argv[1], argv[2]);
#endif
  log_text("\r\n", 0);
  time_t now = time(NULL);
  struct tm local;
  localtime_r(&now, &local);
  char start[64];
  log_entry(start,
            (size_t)snprintf(start, sizeof start, "#Tolvarix: " TOLVAR_VERSION " %2d:%02d.%02d\r\n",
                             local.tm_hour, local.tm_min, local.tm_sec),
            0);

  int status;
  if (argc >= 2 && strcmp(argv[1], "/S") == 0) {
    status = send_update(argc, argv);
  } else {
    if (argc < 3 || argv[2][0] == '\0')
      not_a_floor_run("usage: tolvar-bench-floor INBOUND .NET | /S ...");
    status = receive(argv[1], (int16_t)read_number(argv[2] + 1, strlen(argv[2] + 1)));
  }
  release_buffers();
  return status;
}
