# SPDX-License-Identifier: MIT
# Copyright the Tolvar developers
"""Tolvar for game programs written in Python.

A thin layer over the C game library libtolvar (<tolvar/game.h>), loaded
with ctypes: take the records that receive runs deliver to a game's inbound
file, each exactly once, recognise join notices among them, and send
updates, broadcasts and join requests through the tolvar program.

    import tolvar
    with tolvar.Game("/var/lib/tolvar/fido", "NIM", "NIM") as game:
        with game.take() as take:
            for record in take:
                ...                      # act on the record (bytes)
            game.send_update(1, b"TAKE 2 1 3")
            take.done()                  # the records handed never come again

Every failure is raised as an Error (or one of its subclasses), carrying the
library's kind of failure and, for a send the tolvar run refused, its code.
The manual page tolvar-game(7) tells the protocol and the formats.
"""

import ctypes
import os

__all__ = [
    "BROADCAST",
    "REQ_OPEN_HERE",
    "REQ_CLOSED_HERE",
    "REQ_NOT_HERE",
    "REQ_UNKNOWN",
    "Error",
    "RefusedError",
    "BusyError",
    "MissingError",
    "NotRegisteredError",
    "PermissionDeniedError",
    "NoProgramError",
    "Game",
    "Take",
    "join_notice",
    "version",
    "find_program",
    "load_library",
]

#: The to-node of a broadcast: every node of the game's systems list.
BROADCAST = 0

#: What a game's REQ flags say (Game.req_flags): "11", hosted here and open
#: to join requests.
REQ_OPEN_HERE = 0
#: "01": hosted here, no join requests.
REQ_CLOSED_HERE = 1
#: "00" or "10": hosted elsewhere.
REQ_NOT_HERE = 2
#: Anything else.
REQ_UNKNOWN = 3

# The values of enum tolvar_error_kind and enum tolvar_outcome in
# <tolvar/game.h>: part of the library's ABI, so they never change.
_KIND_OTHER = 0
_KIND_REFUSED = 1
_KIND_BUSY = 2
_KIND_MISSING = 3
_KIND_NOT_REGISTERED = 4
_KIND_PERMISSION = 5
_KIND_NO_PROGRAM = 6
_SENT = 0
_REFUSED = 1
_TAKE_KEEP = 1


class Error(Exception):
    """A failure the game library reported.

    ``kind`` is the library's kind of failure (enum tolvar_error_kind),
    ``code`` the code of a send the tolvar run refused ("SPL", "A10", ...)
    or "" and ``message`` what went wrong, in words.
    """

    def __init__(self, message, kind=_KIND_OTHER, code=""):
        super().__init__(message)
        self.message = message
        self.kind = kind
        self.code = code


class RefusedError(Error):
    """The tolvar run refused a send; ``code`` tells why."""


class BusyError(Error):
    """Another consumer holds the take, or a lock was held past its limit."""


class MissingError(Error):
    """A file or folder the call needs does not exist."""


class NotRegisteredError(Error):
    """The node's Games.xtr holds no record for the game."""


class PermissionDeniedError(Error):
    """The system refused access to a file or folder the call needs."""


class NoProgramError(Error):
    """No tolvar program was found, or the one named cannot be run."""


_ERROR_CLASSES = {
    _KIND_REFUSED: RefusedError,
    _KIND_BUSY: BusyError,
    _KIND_MISSING: MissingError,
    _KIND_NOT_REGISTERED: NotRegisteredError,
    _KIND_PERMISSION: PermissionDeniedError,
    _KIND_NO_PROGRAM: NoProgramError,
}

_library = None


class _Opaque(ctypes.Structure):
    pass


_P = ctypes.POINTER(_Opaque)
_ERROR_OUT = ctypes.POINTER(_P)


def _declare(lib):
    c = ctypes
    table = {
        "tolvar_version": (c.c_char_p, []),
        "tolvar_error_message": (c.c_char_p, [_P]),
        "tolvar_error_code": (c.c_char_p, [_P]),
        "tolvar_error_kind": (c.c_int, [_P]),
        "tolvar_error_free": (None, [_P]),
        "tolvar_free": (None, [c.c_void_p]),
        "tolvar_find_program": (c.c_void_p, [_ERROR_OUT]),
        "tolvar_take_open": (_P, [c.c_char_p, c.c_int, _ERROR_OUT]),
        "tolvar_take_next": (
            c.c_int,
            [_P, c.POINTER(c.POINTER(c.c_ubyte)), c.POINTER(c.c_size_t), _ERROR_OUT],
        ),
        "tolvar_take_done": (c.c_int, [_P, _ERROR_OUT]),
        "tolvar_take_more": (c.c_int, [_P, _ERROR_OUT]),
        "tolvar_take_finish": (c.c_int, [_P, _ERROR_OUT]),
        "tolvar_take_set_aside": (c.c_size_t, [_P]),
        "tolvar_take_close": (None, [_P]),
        "tolvar_join_notice": (
            c.c_int,
            [c.c_char_p, c.c_size_t, c.POINTER(c.c_uint), c.POINTER(c.c_int)],
        ),
        "tolvar_game_open_registered": (
            _P,
            [c.c_char_p, c.c_char_p, c.c_char_p, c.c_int, _ERROR_OUT],
        ),
        "tolvar_game_close": (None, [_P]),
        "tolvar_game_set_program": (c.c_int, [_P, c.c_char_p, _ERROR_OUT]),
        "tolvar_send_update": (
            c.c_int,
            [_P, c.c_uint, c.c_char_p, c.c_size_t, c.c_uint, _ERROR_OUT],
        ),
        "tolvar_send_join_request": (c.c_int, [_P, c.c_uint, _ERROR_OUT]),
        "tolvar_game_systems_list": (
            c.c_int,
            [_P, c.POINTER(c.POINTER(c.c_uint)), c.POINTER(c.c_size_t), _ERROR_OUT],
        ),
        "tolvar_game_this_node": (c.c_int, [_P, c.POINTER(c.c_uint), _ERROR_OUT]),
        "tolvar_game_req_flags": (c.c_int, [_P, c.POINTER(c.c_void_p), _ERROR_OUT]),
        "tolvar_game_inbound_file": (c.c_void_p, [_P, _ERROR_OUT]),
        "tolvar_game_take": (_P, [_P, c.c_int, _ERROR_OUT]),
    }
    for name, (result, arguments) in table.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


def load_library(path=None):
    """Loads the C library from ``path``, or as the dynamic linker finds
    libtolvar.so.1 when ``path`` is None; gives the ctypes library.

    Calls that need the library load it themselves; call this first only to
    load it from a place of your own (a build folder, a prefix).
    """
    global _library
    _library = _declare(ctypes.CDLL(path or "libtolvar.so.1"))
    return _library


def _lib():
    return _library if _library is not None else load_library()


def _raise(error):
    """Turns a tolvar_error into its exception, freeing it."""
    lib = _lib()
    message = lib.tolvar_error_message(error).decode("utf-8", "replace")
    code = lib.tolvar_error_code(error).decode("ascii", "replace")
    kind = lib.tolvar_error_kind(error)
    lib.tolvar_error_free(error)
    raise _ERROR_CLASSES.get(kind, Error)(message, kind, code)


def _call(function, *arguments):
    """Calls a library function whose last argument is its error; gives its
    result and the error, which the caller raises when the result says the
    call failed."""
    error = _P()
    result = function(*arguments, ctypes.byref(error))
    return result, error


def _owned_text(lib, pointer):
    try:
        return os.fsdecode(ctypes.string_at(pointer))
    finally:
        lib.tolvar_free(pointer)


def version():
    """The version of the tolvar program the library goes with ("v1.00")."""
    return _lib().tolvar_version().decode("ascii")


def find_program():
    """The tolvar program a send runs when the game names none: beside the
    prefix the library lies in, then in PATH. Raises NoProgramError, naming
    every place it looked, when there is none."""
    lib = _lib()
    found, error = _call(lib.tolvar_find_program)
    if not found:
        _raise(error)
    return _owned_text(lib, found)


def join_notice(data):
    """``(node, net)`` when ``data`` (bytes) is the notice of a granted join
    request, None for every other record."""
    node = ctypes.c_uint()
    net = ctypes.c_int()
    if _lib().tolvar_join_notice(bytes(data), len(data), ctypes.byref(node), ctypes.byref(net)):
        return node.value, net.value
    return None


class _Closed:
    """A handle of the library that is closed once, by close(), by the end of
    a with block, or when it is collected."""

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()


class Take(_Closed):
    """The records of a game inbound file not yet done, one consumer at a
    time. Iterating hands each record (bytes) not yet handed; done() marks
    the records handed so far done, so that they never come again, not
    even after a crash. Records not marked done come again at the next
    take. Use it as a context manager, or call close()."""

    def __init__(self, inbound_file=None, keep=False, _handle=None):
        """Opens the records of ``inbound_file``: settles a take a killed
        consumer left unfinished, then takes what has arrived. With
        ``keep``, shows what a take would hand and changes no file."""
        self._handle = None
        self._lib = _lib()
        if _handle is None:
            flags = _TAKE_KEEP if keep else 0
            _handle, error = _call(self._lib.tolvar_take_open, os.fsencode(inbound_file), flags)
            if not _handle:
                _raise(error)
        self._handle = _handle

    def _check(self, result, error):
        if result != 0:
            _raise(error)

    def next(self):
        """The next record not yet handed (bytes), or None when every one has
        been handed."""
        data = ctypes.POINTER(ctypes.c_ubyte)()
        length = ctypes.c_size_t()
        got, error = _call(self._lib.tolvar_take_next, self._handle, ctypes.byref(data),
                           ctypes.byref(length))
        if got < 0:
            _raise(error)
        if got == 0:
            return None
        return ctypes.string_at(data, length.value)

    def __iter__(self):
        while True:
            record = self.next()
            if record is None:
                return
            yield record

    def done(self):
        """The records handed so far are done: they never come again."""
        self._check(*_call(self._lib.tolvar_take_done, self._handle))

    def more(self):
        """Takes the records that have arrived since, behind those not yet
        handed."""
        self._check(*_call(self._lib.tolvar_take_more, self._handle))

    def finish(self):
        """Every record of the take is done, handed or not."""
        self._check(*_call(self._lib.tolvar_take_finish, self._handle))

    @property
    def set_aside(self):
        """Bytes of the inbound file that were not whole records and were
        moved to <inbound>.damaged instead of being taken."""
        return self._lib.tolvar_take_set_aside(self._handle)

    def close(self):
        """Closes the take; records not marked done stay for the next one."""
        if self._handle:
            self._lib.tolvar_take_close(self._handle)
            self._handle = None


class Game(_Closed):
    """A game registered at a node: the game ``game_id``/``game_type`` (at
    most 7 characters each) at the node whose folder is ``node_folder``
    (where its CONFIG.DAT lies and tolvar runs), in network ``net``.

    Raises NotRegisteredError when the node's Games.xtr holds no record for
    it. ``program`` names the tolvar program to run; without it the
    library finds one (find_program). Use it as a context manager, or call
    close()."""

    def __init__(self, node_folder, game_id, game_type, net=0, program=None):
        self._handle = None
        self._lib = _lib()
        self._handle, error = _call(self._lib.tolvar_game_open_registered,
                                    os.fsencode(node_folder), game_id.encode("ascii"),
                                    game_type.encode("ascii"), net)
        if not self._handle:
            _raise(error)
        if program is not None:
            result, error = _call(self._lib.tolvar_game_set_program, self._handle,
                                  os.fsencode(program))
            if result != 0:
                self.close()
                _raise(error)

    def _sent(self, outcome, error):
        if outcome != _SENT:
            _raise(error)

    def send_update(self, to_node, text, key=0):
        """Sends ``text`` (bytes or str; no NUL, at most 10240 bytes before
        encoding) to node ``to_node``, or to every node of the systems list
        with BROADCAST, encoded first by ./GEN<key>.EXE in the node's folder
        when ``key`` is not 0. Raises RefusedError with the run's code when
        the run refused it."""
        if isinstance(text, str):
            text = text.encode("utf-8")
        self._sent(*_call(self._lib.tolvar_send_update, self._handle, to_node, text, len(text),
                          key))

    def broadcast(self, text, key=0):
        """send_update to every node of the game's systems list."""
        self.send_update(BROADCAST, text, key)

    def send_join_request(self, to_node):
        """Asks the game's host, node ``to_node``, to add this node."""
        self._sent(*_call(self._lib.tolvar_send_join_request, self._handle, to_node))

    def systems_list(self):
        """The nodes of the game's systems list, in file order ([] when the
        game has none yet)."""
        nodes = ctypes.POINTER(ctypes.c_uint)()
        count = ctypes.c_size_t()
        result, error = _call(self._lib.tolvar_game_systems_list, self._handle,
                              ctypes.byref(nodes), ctypes.byref(count))
        if result != 0:
            _raise(error)
        listed = [nodes[i] for i in range(count.value)]
        self._lib.tolvar_free(nodes)
        return listed

    @property
    def this_node(self):
        """This node's number in the game's network."""
        node = ctypes.c_uint()
        result, error = _call(self._lib.tolvar_game_this_node, self._handle, ctypes.byref(node))
        if result != 0:
            _raise(error)
        return node.value

    def req_flags(self):
        """``(flags, meaning)``: the REQ flags as Games.xtr holds them, and
        one of REQ_OPEN_HERE, REQ_CLOSED_HERE, REQ_NOT_HERE, REQ_UNKNOWN."""
        flags = ctypes.c_void_p()
        meaning, error = _call(self._lib.tolvar_game_req_flags, self._handle, ctypes.byref(flags))
        if meaning < 0:
            _raise(error)
        return _owned_text(self._lib, flags.value), meaning

    @property
    def hosted_here(self):
        """Whether this node hosts the game (REQ flags "11" or "01")."""
        return self.req_flags()[1] in (REQ_OPEN_HERE, REQ_CLOSED_HERE)

    @property
    def inbound_file(self):
        """The game's inbound file as Games.xtr names it, relative paths
        taken from the node's folder."""
        path, error = _call(self._lib.tolvar_game_inbound_file, self._handle)
        if not path:
            _raise(error)
        return _owned_text(self._lib, path)

    def take(self, keep=False):
        """A Take of the game's inbound file."""
        handle, error = _call(self._lib.tolvar_game_take, self._handle, _TAKE_KEEP if keep else 0)
        if not handle:
            _raise(error)
        return Take(_handle=handle)

    def close(self):
        """Closes the game."""
        if self._handle:
            self._lib.tolvar_game_close(self._handle)
            self._handle = None
