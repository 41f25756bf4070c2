/* SPDX-License-Identifier: MIT
 * Copyright the Tolvar developers
 *
 * Nim across a store-and-forward network, written against <tolvar/game.h>.
 *
 * One node hosts the game (its Games.xtr REQ flags say "11"); the others
 * join it. Once every player has joined, the host deals a pile of stones and
 * a turn order (itself first, then the players in the order they joined).
 * On a player's turn, it takes 1 to 3 stones; whoever takes the last stone
 * wins. The host is the referee: players send it their moves, and it
 * broadcasts every move it accepts to all players, encoded with the codec
 * key given by --key.
 *
 * The program makes one step and ends; the host system (or tolvar-net in a
 * sandbox) starts it again after each delivery:
 *
 *   nim NODE-FOLDER --host NODE [--players N] [--stones N] [--key K] [--tolvar PATH]
 *
 * Messages, each one record of text:
 *   player -> host     TAKE <node> <move> <stones>
 *   host -> everyone   START <stones> <node>,<node>,...
 *                      MOVE <move> <node> <stones taken> <stones left>
 * Every message carries enough to be applied once: a record that comes
 * again (after a crash between acting on it and marking it done) or a move
 * sent again is recognised by its number and passed over.
 *
 * The state shared by every node is NODE-FOLDER/nim.state; what only this
 * node needs (whether it asked to join, whether its move is on its way) is
 * in NODE-FOLDER/nim.local.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tolvar/game.h>

#define MAX_PLAYERS 16

struct nim {
  /* shared */
  int started;
  int stones;
  int players;
  unsigned order[MAX_PLAYERS];
  int moves;
  unsigned winner;
  char history[4096];
  /* local */
  int asked_to_join;
  int move_sent; /* the number of the move this node sent and awaits */
  unsigned joined[MAX_PLAYERS];
  int joined_count;
};

struct options {
  const char *folder;
  const char *tolvar;
  unsigned host;
  int players;
  int stones;
  unsigned key;
};

static char path_buffer[4096];

static const char *in_folder(const struct options *o, const char *name) {
  snprintf(path_buffer, sizeof path_buffer, "%s/%s", o->folder, name);
  return path_buffer;
}

static void load(const struct options *o, struct nim *g) {
  memset(g, 0, sizeof *g);
  FILE *f = fopen(in_folder(o, "nim.state"), "r");
  if (f != NULL) {
    char order[512] = "";
    if (fscanf(f, "started %d\nstones %d\nmoves %d\nwinner %u\norder %511s\nhistory %4095s",
               &g->started, &g->stones, &g->moves, &g->winner, order, g->history) < 5) {
      g->history[0] = '\0';
    }
    if (strcmp(g->history, "-") == 0) g->history[0] = '\0';
    for (char *part = strtok(order, ","); part != NULL && g->players < MAX_PLAYERS;
         part = strtok(NULL, ",")) {
      if (strcmp(part, "-") != 0) g->order[g->players++] = (unsigned)atoi(part);
    }
    fclose(f);
  }
  f = fopen(in_folder(o, "nim.local"), "r");
  if (f != NULL) {
    char joined[512] = "";
    if (fscanf(f, "asked %d\nsent %d\njoined %511s", &g->asked_to_join, &g->move_sent, joined) ==
        3) {
      for (char *part = strtok(joined, ","); part != NULL && g->joined_count < MAX_PLAYERS;
           part = strtok(NULL, ",")) {
        if (strcmp(part, "-") != 0) g->joined[g->joined_count++] = (unsigned)atoi(part);
      }
    }
    fclose(f);
  }
}

static void list_nodes(char *out, size_t size, const unsigned *nodes, int count) {
  out[0] = '\0';
  if (count == 0) snprintf(out, size, "-");
  for (int i = 0; i < count; ++i) {
    size_t used = strlen(out);
    snprintf(out + used, size - used, "%s%u", i ? "," : "", nodes[i]);
  }
}

/* Written to a new file and renamed over the old one: a crash leaves the
 * old state or the new, never half of one. */
static int save_file(const struct options *o, const char *name, const char *text) {
  char temporary[4096 + 8], final[4096];
  snprintf(final, sizeof final, "%s", in_folder(o, name));
  snprintf(temporary, sizeof temporary, "%s.new", final);
  FILE *f = fopen(temporary, "w");
  if (f == NULL) return -1;
  int ok = fputs(text, f) >= 0;
  ok = (fclose(f) == 0) && ok;
  return ok && rename(temporary, final) == 0 ? 0 : -1;
}

static int save(const struct options *o, const struct nim *g) {
  char text[8192], order[512], joined[512];
  list_nodes(order, sizeof order, g->order, g->players);
  snprintf(text, sizeof text, "started %d\nstones %d\nmoves %d\nwinner %u\norder %s\nhistory %s\n",
           g->started, g->stones, g->moves, g->winner, order, g->history[0] ? g->history : "-");
  if (save_file(o, "nim.state", text) != 0) return -1;
  list_nodes(joined, sizeof joined, g->joined, g->joined_count);
  snprintf(text, sizeof text, "asked %d\nsent %d\njoined %s\n", g->asked_to_join, g->move_sent,
           joined);
  return save_file(o, "nim.local", text);
}

static unsigned whose_turn(const struct nim *g) { return g->order[g->moves % g->players]; }

/* Applies move `number` by `node` if it is the next one and legal. */
static int apply_move(struct nim *g, int number, unsigned node, int taken) {
  if (!g->started || g->winner != 0 || number != g->moves + 1 || node != whose_turn(g) ||
      taken < 1 || taken > 3 || taken > g->stones) {
    return 0;
  }
  g->stones -= taken;
  g->moves = number;
  size_t used = strlen(g->history);
  snprintf(g->history + used, sizeof g->history - used, "%s%u:%d", used ? "," : "", node, taken);
  if (g->stones == 0) g->winner = node;
  return 1;
}

/* The move this program makes: leave a multiple of four when it can. */
static int choose(int stones) {
  int taken = stones % 4;
  return taken == 0 ? 1 : taken;
}

struct outbox {
  char messages[64][640];
  int count;
};

static void post(struct outbox *box, const char *text) {
  if (box->count < 64) snprintf(box->messages[box->count++], sizeof box->messages[0], "%s", text);
}

static void fail(const char *what, tolvar_error *error) {
  fprintf(stderr, "nim: %s: %s\n", what, tolvar_error_message(error));
  tolvar_error_free(error);
}

/* The host's turns, as long as the turn is its own. */
static void host_plays(struct nim *g, unsigned me, struct outbox *box) {
  while (g->started && g->winner == 0 && whose_turn(g) == me) {
    int taken = choose(g->stones);
    apply_move(g, g->moves + 1, me, taken);
    char text[128];
    snprintf(text, sizeof text, "MOVE %d %u %d %d", g->moves, me, taken, g->stones);
    post(box, text);
  }
}

static void host_reads(struct nim *g, const char *text, size_t length, struct outbox *box) {
  unsigned node;
  int net, number, taken;
  if (tolvar_join_notice((const unsigned char *)text, length, &node, &net)) {
    for (int i = 0; i < g->joined_count; ++i) {
      if (g->joined[i] == node) return;
    }
    if (g->joined_count < MAX_PLAYERS) g->joined[g->joined_count++] = node;
    return;
  }
  if (sscanf(text, "TAKE %u %d %d", &node, &number, &taken) == 3 &&
      apply_move(g, number, node, taken)) {
    char reply[128];
    snprintf(reply, sizeof reply, "MOVE %d %u %d %d", g->moves, node, taken, g->stones);
    post(box, reply);
  }
}

static void player_reads(struct nim *g, const char *text, unsigned me) {
  int stones, number, taken, left;
  unsigned node;
  char order[512];
  if (!g->started && sscanf(text, "START %d %511s", &stones, order) == 2) {
    g->started = 1;
    g->stones = stones;
    g->players = 0;
    for (char *part = strtok(order, ","); part != NULL && g->players < MAX_PLAYERS;
         part = strtok(NULL, ",")) {
      g->order[g->players++] = (unsigned)atoi(part);
    }
  } else if (sscanf(text, "MOVE %d %u %d %d", &number, &node, &taken, &left) == 4 &&
             apply_move(g, number, node, taken)) {
    if (node == me) g->move_sent = 0;
    if (g->stones != left)
      fprintf(stderr, "nim: the host counts %d stones, we count %d\n", left, g->stones);
  }
}

static int step(const struct options *o) {
  tolvar_error *error = NULL;
  tolvar_game *game = tolvar_game_open_registered(o->folder, "NIM", "NIM", 0, &error);
  if (game == NULL) {
    fail("cannot open the game", error);
    return 1;
  }
  int status = 1;
  tolvar_take *take = NULL;
  struct nim g;
  struct outbox box = {.count = 0};
  unsigned me = 0;
  if (o->tolvar != NULL && tolvar_game_set_program(game, o->tolvar, &error) != 0) goto out;
  if (tolvar_game_this_node(game, &me, &error) != 0) goto out;
  int meaning = tolvar_game_req_flags(game, NULL, &error);
  if (meaning < 0) goto out;
  int hosting = meaning == TOLVAR_REQ_OPEN_HERE || meaning == TOLVAR_REQ_CLOSED_HERE;
  load(o, &g);

  /* Every record that has arrived, acted on in memory first. */
  take = tolvar_game_take(game, TOLVAR_TAKE_DEFAULT, &error);
  if (take == NULL) goto out;
  const unsigned char *data;
  size_t length;
  int got;
  while ((got = tolvar_take_next(take, &data, &length, &error)) == 1) {
    char text[256];
    size_t n = length < sizeof text - 1 ? length : sizeof text - 1;
    memcpy(text, data, n);
    text[n] = '\0';
    if (hosting) {
      host_reads(&g, text, length, &box);
    } else {
      player_reads(&g, text, me);
    }
  }
  if (got < 0) goto out;

  if (hosting) {
    if (!g.started && g.joined_count + 1 >= o->players) {
      g.started = 1;
      g.stones = o->stones;
      g.players = 0;
      g.order[g.players++] = me;
      for (int i = 0; i < g.joined_count && g.players < o->players; ++i)
        g.order[g.players++] = g.joined[i];
      char text[640], order[512];
      list_nodes(order, sizeof order, g.order, g.players);
      snprintf(text, sizeof text, "START %d %s", g.stones, order);
      post(&box, text);
    }
    host_plays(&g, me, &box);
    /* Everything the host decided goes to every player, in order. */
    for (int i = 0; i < box.count; ++i) {
      int outcome = tolvar_send_update(game, TOLVAR_BROADCAST, box.messages[i],
                                       strlen(box.messages[i]), o->key, &error);
      if (outcome != TOLVAR_SENT) goto out;
    }
  } else {
    if (!g.asked_to_join) {
      if (tolvar_send_join_request(game, o->host, &error) != TOLVAR_SENT) goto out;
      g.asked_to_join = 1;
    }
    if (g.started && g.winner == 0 && whose_turn(&g) == me && g.move_sent != g.moves + 1) {
      char text[128];
      snprintf(text, sizeof text, "TAKE %u %d %d", me, g.moves + 1, choose(g.stones));
      if (tolvar_send_update(game, o->host, text, strlen(text), 0, &error) != TOLVAR_SENT) goto out;
      g.move_sent = g.moves + 1;
    }
  }

  /* Sent, then saved, then marked done: a crash on the way means the same
   * records come again, and every message above is applied only once. */
  if (save(o, &g) != 0) {
    fprintf(stderr, "nim: cannot save the state in %s\n", o->folder);
    goto out;
  }
  if (tolvar_take_done(take, &error) != 0) goto out;
  if (g.winner != 0)
    printf("node %u: node %u won after %d moves (%s)\n", me, g.winner, g.moves, g.history);
  status = 0;

out:
  if (error != NULL) {
    const char *code = tolvar_error_code(error);
    fprintf(stderr, "nim: %s%s%s\n", code[0] ? code : "", code[0] ? ": " : "",
            tolvar_error_message(error));
    tolvar_error_free(error);
  }
  tolvar_take_close(take);
  tolvar_game_close(game);
  return status;
}

int main(int argc, char **argv) {
  struct options o = {NULL, NULL, 0, 2, 10, 0};
  for (int i = 1; i < argc; ++i) {
    const char *value = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(argv[i], "--host") == 0 && value) {
      o.host = (unsigned)atoi(argv[++i]);
    } else if (strcmp(argv[i], "--players") == 0 && value) {
      o.players = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--stones") == 0 && value) {
      o.stones = atoi(argv[++i]);
    } else if (strcmp(argv[i], "--key") == 0 && value) {
      o.key = (unsigned)atoi(argv[++i]);
    } else if (strcmp(argv[i], "--tolvar") == 0 && value) {
      o.tolvar = argv[++i];
    } else if (argv[i][0] != '-' && o.folder == NULL) {
      o.folder = argv[i];
    } else {
      o.folder = NULL;
      break;
    }
  }
  if (o.folder == NULL || o.host == 0 || o.players < 2 || o.players > MAX_PLAYERS || o.stones < 1) {
    fprintf(stderr,
            "usage: nim NODE-FOLDER --host NODE [--players N] [--stones N] [--key K] [--tolvar "
            "PATH]\n");
    return 2;
  }
  return step(&o);
}
