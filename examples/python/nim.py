#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Copyright the Tolvar developers
"""Nim across a store-and-forward network, written with the tolvar module.

The same game as the C example (examples/nim/nim.c), and the same messages,
so that a node may play it in either language: one node hosts the game (its
Games.xtr REQ flags say "11"); the others join it. Once every player has
joined, the host deals a pile of stones and a turn order (itself first, then
the players in the order they joined). On a player's turn, it takes 1 to 3
stones; whoever takes the last stone wins. The host is the referee: players
send it their moves, and it broadcasts every move it accepts to all players.

The program makes one step and ends; the host system starts it again after
each delivery:

    nim.py NODE-FOLDER --host NODE [--players N] [--stones N] [--key K] [--tolvar PATH]

Messages, each one record of text:
    player -> host     TAKE <node> <move> <stones>
    host -> everyone   START <stones> <node>,<node>,...
                       MOVE <move> <node> <stones taken> <stones left>

The state shared by every node is NODE-FOLDER/nim.state; what only this node
needs is in NODE-FOLDER/nim.local. Both are written as the C example writes
them.
"""

import argparse
import os
import sys

import tolvar


def nodes_text(nodes):
    return ",".join(str(n) for n in nodes) or "-"


def nodes_of(text):
    return [int(n) for n in text.split(",") if n and n != "-"]


class Nim:
    def __init__(self, folder):
        self.folder = folder
        self.started, self.stones, self.moves, self.winner = 0, 0, 0, 0
        self.order, self.history = [], []
        self.asked_to_join, self.move_sent, self.joined = 0, 0, []
        state = self.read("nim.state")
        if state:
            self.started = int(state["started"])
            self.stones = int(state["stones"])
            self.moves = int(state["moves"])
            self.winner = int(state["winner"])
            self.order = nodes_of(state["order"])
            history = state.get("history", "-")
            self.history = [] if history == "-" else history.split(",")
        local = self.read("nim.local")
        if local:
            self.asked_to_join = int(local["asked"])
            self.move_sent = int(local["sent"])
            self.joined = nodes_of(local["joined"])

    def read(self, name):
        try:
            with open(os.path.join(self.folder, name)) as file:
                return dict(line.rstrip("\n").split(" ", 1) for line in file if " " in line)
        except FileNotFoundError:
            return None

    # Written to a new file and renamed over the old one: a crash leaves the
    # old state or the new, never half of one.
    def write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path + ".new", "w") as file:
            file.write(text)
        os.replace(path + ".new", path)

    def save(self):
        self.write("nim.state",
                   f"started {self.started}\nstones {self.stones}\nmoves {self.moves}\n"
                   f"winner {self.winner}\norder {nodes_text(self.order)}\n"
                   f"history {','.join(self.history) or '-'}\n")
        self.write("nim.local",
                   f"asked {self.asked_to_join}\nsent {self.move_sent}\n"
                   f"joined {nodes_text(self.joined)}\n")

    def whose_turn(self):
        return self.order[self.moves % len(self.order)]

    def apply_move(self, number, node, taken):
        """Applies move ``number`` by ``node`` if it is the next one and legal."""
        if (not self.started or self.winner or number != self.moves + 1 or
                node != self.whose_turn() or not 1 <= taken <= 3 or taken > self.stones):
            return False
        self.stones -= taken
        self.moves = number
        self.history.append(f"{node}:{taken}")
        if self.stones == 0:
            self.winner = node
        return True


def choose(stones):
    """The move this program makes: leave a multiple of four when it can."""
    return stones % 4 or 1


def host_reads(g, text, outbox):
    notice = tolvar.join_notice(text)
    if notice is not None:
        if notice[0] not in g.joined:
            g.joined.append(notice[0])
        return
    words = text.split()
    if len(words) == 4 and words[0] == b"TAKE":
        node, number, taken = (int(w) for w in words[1:])
        if g.apply_move(number, node, taken):
            outbox.append(f"MOVE {g.moves} {node} {taken} {g.stones}")


def player_reads(g, text, me):
    words = text.decode("ascii", "replace").split()
    if not g.started and len(words) == 3 and words[0] == "START":
        g.started, g.stones, g.order = 1, int(words[1]), nodes_of(words[2])
    elif len(words) == 5 and words[0] == "MOVE":
        number, node, taken, left = (int(w) for w in words[1:])
        if g.apply_move(number, node, taken):
            if node == me:
                g.move_sent = 0
            if g.stones != left:
                print(f"nim: the host counts {left} stones, we count {g.stones}", file=sys.stderr)


def step(options):
    with tolvar.Game(options.folder, "NIM", "NIM", program=options.tolvar) as game:
        me = game.this_node
        hosting = game.hosted_here
        g = Nim(options.folder)
        outbox = []
        with game.take() as take:
            # Every record that has arrived, acted on in memory first.
            for record in take:
                if hosting:
                    host_reads(g, record, outbox)
                else:
                    player_reads(g, record, me)
            if hosting:
                if not g.started and len(g.joined) + 1 >= options.players:
                    g.started, g.stones = 1, options.stones
                    g.order = [me] + g.joined[:options.players - 1]
                    outbox.append(f"START {g.stones} {nodes_text(g.order)}")
                while g.started and not g.winner and g.whose_turn() == me:
                    taken = choose(g.stones)
                    g.apply_move(g.moves + 1, me, taken)
                    outbox.append(f"MOVE {g.moves} {me} {taken} {g.stones}")
                # Everything the host decided goes to every player, in order.
                for message in outbox:
                    game.broadcast(message, options.key)
            else:
                if not g.asked_to_join:
                    game.send_join_request(options.host)
                    g.asked_to_join = 1
                if (g.started and not g.winner and g.whose_turn() == me and
                        g.move_sent != g.moves + 1):
                    game.send_update(options.host,
                                     f"TAKE {me} {g.moves + 1} {choose(g.stones)}")
                    g.move_sent = g.moves + 1
            # Sent, then saved, then marked done: a crash on the way means the
            # same records come again, and every message is applied once.
            g.save()
            take.done()
        if g.winner:
            print(f"node {me}: node {g.winner} won after {g.moves} moves ({','.join(g.history)})")


def main():
    parser = argparse.ArgumentParser(prog="nim.py", description="Nim across a Tolvar network.")
    parser.add_argument("folder", metavar="NODE-FOLDER")
    parser.add_argument("--host", type=int, required=True)
    parser.add_argument("--players", type=int, default=2, choices=range(2, 17))
    parser.add_argument("--stones", type=int, default=10)
    parser.add_argument("--key", type=int, default=0)
    parser.add_argument("--tolvar", metavar="PATH")
    options = parser.parse_args()
    try:
        step(options)
    except tolvar.Error as error:
        print(f"nim: {error.code + ': ' if error.code else ''}{error.message}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
