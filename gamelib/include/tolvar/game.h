/* SPDX-License-Identifier: MIT
 * Copyright the Tolvar developers
 *
 * Tolvar for game programs: take the records that receive runs deliver to a
 * game's inbound file, recognise join notices among them, and send updates,
 * broadcasts and join requests through the tolvar program.
 *
 * Every function reports failure through its result and, when `error` is not
 * NULL, a tolvar_error that the caller frees with tolvar_error_free. Nothing
 * here exits, throws or writes to the node's log. The manual page
 * tolvar-game(7) tells the protocol and the formats behind these calls.
 */
#ifndef TOLVAR_GAME_H
#define TOLVAR_GAME_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* "v1.00", the version of the tolvar program this library goes with. */
const char *tolvar_version(void);

/* Errors. */

typedef struct tolvar_error tolvar_error;

/* What went wrong, in words. */
const char *tolvar_error_message(const tolvar_error *error);
/* The code of a send that the tolvar run refused ("SPL", "A10", ...), or ""
 * for every other failure. */
const char *tolvar_error_code(const tolvar_error *error);

/* What kind of failure an error is, for a game that acts on it. */
enum tolvar_error_kind {
  TOLVAR_ERROR_OTHER = 0,
  /* The tolvar run refused a send: tolvar_error_code tells why. */
  TOLVAR_ERROR_REFUSED = 1,
  /* Another consumer holds the take of the inbound file, or a lock was held
   * past its limit: try again later. */
  TOLVAR_ERROR_BUSY = 2,
  /* A file or folder the call needs does not exist (the node's CONFIG.DAT,
   * its Games.xtr, the folder of the game's inbound file). */
  TOLVAR_ERROR_MISSING = 3,
  /* The node's Games.xtr holds no record for the game. */
  TOLVAR_ERROR_NOT_REGISTERED = 4,
  /* The system refused access to a file or folder the call needs. */
  TOLVAR_ERROR_PERMISSION = 5,
  /* No tolvar program was found, or the one named is not an executable
   * file. */
  TOLVAR_ERROR_NO_PROGRAM = 6
};

/* One of enum tolvar_error_kind; TOLVAR_ERROR_OTHER for NULL. */
int tolvar_error_kind(const tolvar_error *error);
void tolvar_error_free(tolvar_error *error);

/* Frees what the library gave the caller to own (lists, strings). */
void tolvar_free(void *memory);

/* Taking records. */

typedef struct tolvar_take tolvar_take;

enum tolvar_take_flags {
  TOLVAR_TAKE_DEFAULT = 0,
  /* Show what a take would hand out, changing no file. */
  TOLVAR_TAKE_KEEP = 1
};

/* Opens the records of the game inbound file `inbound_file`: settles a take
 * that a killed consumer left unfinished, then takes what has arrived (not
 * with TOLVAR_TAKE_KEEP). NULL on failure. One consumer at a time: a second
 * one is refused while the first holds its take. */
tolvar_take *tolvar_take_open(const char *inbound_file, int flags, tolvar_error **error);

/* Hands the next record not yet handed: 1 with `*data` and `*length` set
 * (the data stays valid until tolvar_take_close and may hold any byte, NUL
 * included), 0 when every record has been handed, -1 on failure. */
int tolvar_take_next(tolvar_take *take, const unsigned char **data, size_t *length,
                     tolvar_error **error);

/* The records handed so far are done: they never come again, not even
 * after a crash. 0, or -1 on failure. */
int tolvar_take_done(tolvar_take *take, tolvar_error **error);

/* Takes the records that have arrived since, behind those not yet handed.
 * 0, or -1 on failure. */
int tolvar_take_more(tolvar_take *take, tolvar_error **error);

/* Every record of the take is done, handed or not; the taking file is
 * removed. 0, or -1 on failure. */
int tolvar_take_finish(tolvar_take *take, tolvar_error **error);

/* Bytes of the inbound file that were not whole records and were moved to
 * <inbound>.damaged instead of being taken (with TOLVAR_TAKE_KEEP: that a
 * take would move). */
size_t tolvar_take_set_aside(const tolvar_take *take);

/* Closes the take. Records not marked done stay for the next start; when
 * every record is done, the taking file is removed. NULL is allowed. */
void tolvar_take_close(tolvar_take *take);

/* Join notices. */

/* 1 when `data` is the notice of a granted join request ("Added: <node>-<net>"
 * and CR LF), with `*node` and `*net` set (either may be NULL); 0 for every
 * other record. */
int tolvar_join_notice(const unsigned char *data, size_t length, unsigned *node, int *net);

/* A game at a node. */

typedef struct tolvar_game tolvar_game;

/* The game `game_id`/`game_type` (at most 7 characters each) at the node
 * whose folder is `node_folder` (where its CONFIG.DAT lies and tolvar runs),
 * in network `net`. Only the arguments are checked: a game that is not
 * registered fails at its first use. NULL on failure. */
tolvar_game *tolvar_game_open(const char *node_folder, const char *game_id, const char *game_type,
                              int net, tolvar_error **error);
/* tolvar_game_open, and the node's Games.xtr must hold a record for the
 * game: TOLVAR_ERROR_NOT_REGISTERED when it does not, TOLVAR_ERROR_MISSING
 * or TOLVAR_ERROR_PERMISSION when the node's files cannot be read. */
tolvar_game *tolvar_game_open_registered(const char *node_folder, const char *game_id,
                                         const char *game_type, int net, tolvar_error **error);
void tolvar_game_close(tolvar_game *game);

/* The tolvar program a game runs, unless tolvar_game_set_program named
 * another, is found when a send needs it, as the first executable file of:
 *   <prefix>/bin/tolvar, where <prefix> is the prefix the library lies in
 *     now (<prefix>/lib/, <prefix>/lib64/ or <prefix>/lib/<multiarch>/;
 *     a game linked statically counts as the library),
 *   tolvar in each absolute folder of PATH, in order.
 * tolvar_find_program gives the one found (the caller frees it with
 * tolvar_free), or NULL and TOLVAR_ERROR_NO_PROGRAM with every place it
 * looked. */
char *tolvar_find_program(tolvar_error **error);
/* The program found by that search when the library first looked, or where
 * it would lie beside the library when none was found. */
const char *tolvar_default_program(void);
/* Names the program to run, tried before any search; a send fails with
 * TOLVAR_ERROR_NO_PROGRAM when it is not an executable file. */
int tolvar_game_set_program(tolvar_game *game, const char *program, tolvar_error **error);

/* The outcome of a send. */
enum tolvar_outcome {
  TOLVAR_FAILED = -1, /* the run could not be made, or ended without a code */
  TOLVAR_SENT = 0,    /* the packet was appended to the network's P1.NET */
  TOLVAR_REFUSED = 1  /* the run refused it: tolvar_error_code tells why */
};

/* To-node of a broadcast: every node of the game's systems list. */
#define TOLVAR_BROADCAST 0u

/* Sends `length` bytes of `text` (no NUL; at most 10240 bytes before
 * encoding) to `to_node`, or to every node of the systems list with
 * TOLVAR_BROADCAST, encoded first by ./GEN<key>.EXE in the node's folder
 * when `key` is not 0. */
int tolvar_send_update(tolvar_game *game, unsigned to_node, const void *text, size_t length,
                       unsigned key, tolvar_error **error);

/* Asks the game's host, node `to_node`, to add this node to the game. */
int tolvar_send_join_request(tolvar_game *game, unsigned to_node, tolvar_error **error);

/* The nodes of the game's systems list in the game's network, in file
 * order, as a list the caller frees with tolvar_free. 0, with `*count` 0 and
 * `*nodes` NULL when the game has no list yet; -1 on failure. */
int tolvar_game_systems_list(tolvar_game *game, unsigned **nodes, size_t *count,
                             tolvar_error **error);

/* This node's number in the game's network, as tolvar takes it (a node
 * number configured in CONFIG.DAT stands for every network). 0, or -1 on
 * failure. */
int tolvar_game_this_node(tolvar_game *game, unsigned *node, tolvar_error **error);

/* What the game's REQ flags in Games.xtr say. */
enum tolvar_req_meaning {
  TOLVAR_REQ_OPEN_HERE = 0,   /* "11": hosted here, join requests granted */
  TOLVAR_REQ_CLOSED_HERE = 1, /* "01": hosted here, no join requests */
  TOLVAR_REQ_NOT_HERE = 2,    /* "00", "10": hosted elsewhere */
  TOLVAR_REQ_UNKNOWN = 3      /* anything else */
};

/* The game's REQ flags as Games.xtr holds them (the caller frees `*flags`
 * with tolvar_free; NULL is allowed) and their meaning, or -1 on failure. */
int tolvar_game_req_flags(tolvar_game *game, char **flags, tolvar_error **error);

/* The game's inbound file as Games.xtr names it, relative paths taken from
 * the node's folder; the caller frees it with tolvar_free. NULL on failure. */
char *tolvar_game_inbound_file(tolvar_game *game, tolvar_error **error);

/* tolvar_take_open on the game's inbound file. */
tolvar_take *tolvar_game_take(tolvar_game *game, int flags, tolvar_error **error);

#ifdef __cplusplus
}
#endif

#endif /* TOLVAR_GAME_H */
