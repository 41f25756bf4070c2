# The tolvar module over the built C library, against the built programs in
# a sandbox network: what a game sends crosses it and is taken once, a join
# request comes back as a join notice, and each failure is raised as the
# exception of its kind. TOLVAR_BIN_DIR names the folder of the built
# programs.
import os
import pydoc
import shutil
import subprocess
import tempfile
import unittest

import tolvar

BIN = os.environ["TOLVAR_BIN_DIR"]


def net(*args):
    subprocess.run([os.path.join(BIN, "tolvar-net"), *args], check=True, stdout=subprocess.DEVNULL)


class Sandbox(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tolvar-python-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.sandbox = os.path.join(self.folder, "net")
        net("init", self.sandbox, "1", "2")
        net("add-game", self.sandbox, "--id", "NIM", "--type", "NIM", "--host", "1")
        self.tolvar = os.path.join(BIN, "tolvar")

    def node(self, number):
        return os.path.join(self.sandbox, f"node{number}")

    def game(self, number, **options):
        return tolvar.Game(self.node(number), "NIM", "NIM", program=self.tolvar, **options)

    def test_an_update_crosses_the_network_and_is_taken_once(self):
        with self.game(2) as player:
            self.assertEqual(player.this_node, 2)
            self.assertFalse(player.hosted_here)
            player.send_join_request(1)
            player.send_update(1, b"TAKE 2 1 3")
        net("run", self.sandbox)
        with self.game(1) as host:
            self.assertEqual(host.req_flags(), ("11", tolvar.REQ_OPEN_HERE))
            self.assertEqual(host.systems_list(), [2])
            with host.take() as take:
                records = list(take)
                take.done()
            self.assertEqual(records, [b"Added: 2-0\r\n", b"TAKE 2 1 3"])
            self.assertEqual(tolvar.join_notice(records[0]), (2, 0))
            self.assertIsNone(tolvar.join_notice(records[1]))
            with host.take() as again:
                self.assertEqual(list(again), [])
            host.broadcast("MOVE 1 2 3 7")
        net("run", self.sandbox)
        with tolvar.Take(self.game(2).inbound_file, keep=True) as shown:
            self.assertEqual(list(shown), [b"MOVE 1 2 3 7"])

    def test_each_failure_is_raised_as_the_exception_of_its_kind(self):
        host = self.game(1)
        holding = host.take()
        cases = [
            ("not registered", tolvar.NotRegisteredError, 4,
             lambda: tolvar.Game(self.node(1), "GO", "BOARD")),
            ("missing node", tolvar.MissingError, 3,
             lambda: tolvar.Game(os.path.join(self.folder, "gone"), "NIM", "NIM")),
            ("busy", tolvar.BusyError, 2, host.take),
            ("refused", tolvar.RefusedError, 1, lambda: self.game(2).broadcast(b"x")),
            ("no program", tolvar.NoProgramError, 6,
             lambda: tolvar.Game(self.node(2), "NIM", "NIM",
                                 program=os.path.join(self.folder, "gone")).send_update(1, b"x")),
        ]
        for name, error_class, kind, call in cases:
            with self.subTest(name):
                with self.assertRaises(error_class) as raised:
                    call()
                self.assertIsInstance(raised.exception, tolvar.Error)
                self.assertEqual(raised.exception.kind, kind)
                self.assertTrue(raised.exception.message)
        with self.assertRaises(tolvar.RefusedError) as refused:
            self.game(2).broadcast(b"x")
        self.assertEqual(refused.exception.code, "SPL")
        holding.close()
        host.close()

    def test_the_program_is_found_in_path_when_the_game_names_none(self):
        path = os.environ["PATH"]
        self.addCleanup(os.environ.__setitem__, "PATH", path)
        os.environ["PATH"] = BIN + ":" + path
        self.assertEqual(tolvar.find_program(), os.path.join(BIN, "tolvar"))
        with tolvar.Game(self.node(2), "NIM", "NIM") as player:
            player.send_join_request(1)


class Documentation(unittest.TestCase):
    def test_every_public_name_has_its_pydoc(self):
        for name in tolvar.__all__:
            value = getattr(tolvar, name)
            if isinstance(value, int):
                continue  # constants are told in the module's source and text
            with self.subTest(name):
                self.assertTrue(value.__doc__, name)
                for member, inner in vars(value).items() if isinstance(value, type) else []:
                    if not member.startswith("_") and callable(inner):
                        self.assertTrue(inner.__doc__, f"{name}.{member}")
        self.assertIn("Game", pydoc.render_doc(tolvar))
        self.assertEqual(tolvar.version(), "v1.00")


if __name__ == "__main__":
    unittest.main()
