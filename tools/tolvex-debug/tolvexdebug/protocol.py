"""Messages between the TOLVEX engine and a script debugger.

Every message is a packet: a 16-bit little-endian payload length (at most
0xFFFD) and the payload, a bit stream. Bits fill each byte from its most
significant bit; multi-byte fields are little-endian bytes; fields follow
each other bit by bit. A text is a 16-bit length and its bytes; the payload
starts with an 8-bit message id. Lines are 0-based on the wire.

Debug values are tuples: ("nil",), ("int", n), ("bool", b), ("float", f),
("text", s), ("table", [(key, value), ...]) and ("ref", n) for a table
listed earlier in the same message (tables are numbered from 0).
"""

import socket
import struct

MAX_PAYLOAD = 0xFFFD

BREAK, LOCALS, CALL_STACK, GLOBALS = 1, 2, 3, 4
ADD_BREAKPOINT, REMOVE_BREAKPOINT, CONTINUE, PAUSE, DETACH, STOP = 5, 6, 7, 8, 9, 10
STEP_INTO, STEP_OVER, STEP_OUT, REQUEST_LOCALS, RESERVED = 11, 12, 13, 14, 15
SET_LOCAL, SET_GLOBAL, LOG_TEXT, GET_FULL_LOG = 16, 17, 18, 19

_CODES = {"nil": 0, "int": 1, "bool": 2, "float": 3, "text": 4, "unused": 5, "table": 6, "ref": 7}
_NAMES = {code: name for name, code in _CODES.items()}


class BitWriter:
    def __init__(self):
        self.data = bytearray()
        self.bits = 0

    def bit(self, value):
        if self.bits % 8 == 0:
            self.data.append(0)
        if value:
            self.data[-1] |= 0x80 >> (self.bits % 8)
        self.bits += 1

    def uint(self, value, count):
        for i in range(count - 1, -1, -1):
            self.bit((value >> i) & 1)

    def u8(self, value):
        self.uint(value & 0xFF, 8)

    def u16(self, value):
        for b in struct.pack("<H", value & 0xFFFF):
            self.u8(b)

    def u32(self, value):
        for b in struct.pack("<I", value & 0xFFFFFFFF):
            self.u8(b)

    def f32(self, value):
        for b in struct.pack("<f", value):
            self.u8(b)

    def text(self, value):
        raw = value.encode("utf-8") if isinstance(value, str) else bytes(value)
        self.u16(len(raw))
        for b in raw:
            self.u8(b)

    def compressed_int(self, value):
        value &= 0xFFFFFFFF
        for byte in (3, 2, 1):
            if (value >> (8 * byte)) & 0xFF == 0:
                self.bit(1)
                continue
            self.bit(0)
            for i in range(byte + 1):
                self.u8(value >> (8 * i))
            return
        last = value & 0xFF
        if last & 0xF0 == 0:
            self.bit(1)
            self.uint(last, 4)
        else:
            self.bit(0)
            self.u8(last)

    def value(self, v):
        kind = v[0]
        self.u8(_CODES[kind])
        if kind == "int":
            self.compressed_int(v[1])
        elif kind == "bool":
            self.bit(1 if v[1] else 0)
        elif kind == "float":
            self.f32(v[1])
        elif kind == "text":
            self.text(v[1])
        elif kind == "table":
            self.u32(len(v[1]))
            for key, item in v[1]:
                self.value(key)
                self.value(item)
        elif kind == "ref":
            self.u32(v[1])


class BitReader:
    def __init__(self, data):
        self.data = bytes(data)
        self.pos = 0

    def left(self):
        return len(self.data) * 8 - self.pos

    def bit(self):
        if self.pos >= len(self.data) * 8:
            raise ValueError("message ends early")
        value = (self.data[self.pos // 8] >> (7 - self.pos % 8)) & 1
        self.pos += 1
        return value

    def uint(self, count):
        value = 0
        for _ in range(count):
            value = (value << 1) | self.bit()
        return value

    def u8(self):
        return self.uint(8)

    def _bytes(self, count):
        return bytes(self.u8() for _ in range(count))

    def u16(self):
        return struct.unpack("<H", self._bytes(2))[0]

    def u32(self):
        return struct.unpack("<I", self._bytes(4))[0]

    def i32(self):
        return struct.unpack("<i", self._bytes(4))[0]

    def f32(self):
        return struct.unpack("<f", self._bytes(4))[0]

    def text(self):
        length = self.u16()
        return self._bytes(length).decode("utf-8", "replace")

    def compressed_int(self):
        for byte in (3, 2, 1):
            if self.bit():
                continue
            raw = self._bytes(byte + 1) + bytes(3 - byte)
            return struct.unpack("<i", raw)[0]
        return self.uint(4) if self.bit() else self.u8()

    def value(self, depth=0):
        if depth > 32:
            raise ValueError("values nested too deeply")
        kind = _NAMES.get(self.u8())
        if kind is None:
            raise ValueError("unknown value type")
        if kind == "int":
            return ("int", self.compressed_int())
        if kind == "bool":
            return ("bool", bool(self.bit()))
        if kind == "float":
            return ("float", self.f32())
        if kind == "text":
            return ("text", self.text())
        if kind == "table":
            count = self.u32()
            return ("table", [(self.value(depth + 1), self.value(depth + 1)) for _ in range(count)])
        if kind == "ref":
            return ("ref", self.i32())
        return (kind,)


def packet(payload):
    """The packet that carries a payload."""
    if len(payload) > MAX_PAYLOAD:
        raise ValueError("payload too long")
    return struct.pack("<H", len(payload)) + bytes(payload)


def _request(message_id, fill=None):
    w = BitWriter()
    w.u8(message_id)
    if fill:
        fill(w)
    return bytes(w.data)


def add_breakpoint(source, line):
    return _request(ADD_BREAKPOINT, lambda w: (w.text(source), w.u32(line)))


def remove_breakpoint(source, line):
    return _request(REMOVE_BREAKPOINT, lambda w: (w.text(source), w.u32(line)))


def simple(message_id):
    """Requests without fields: CONTINUE, PAUSE, DETACH, STOP, STEP_*, GET_FULL_LOG."""
    return _request(message_id)


def request_locals(level):
    return _request(REQUEST_LOCALS, lambda w: w.u32(level))


def _assignment(w, name, value, path):
    w.value(("text", name))
    w.value(value)
    w.u16(len(path))
    for step in path:
        w.value(step)


def set_local(level, name, value, path=()):
    return _request(SET_LOCAL, lambda w: (w.u16(level), _assignment(w, name, value, path)))


def set_global(name, value, path=()):
    return _request(SET_GLOBAL, lambda w: _assignment(w, name, value, path))


def parse(payload):
    """An engine message as a dict with its "id" and fields."""
    r = BitReader(payload)
    message_id = r.u8()
    if message_id == BREAK:
        return {"id": BREAK, "source": r.text(), "line": r.u32()}
    if message_id in (LOCALS, GLOBALS):
        count = r.u32()
        return {"id": message_id, "pairs": [(r.value(), r.value()) for _ in range(count)]}
    if message_id == CALL_STACK:
        count = r.u32()
        return {"id": CALL_STACK, "levels": [(r.u32(), r.text(), r.text()) for _ in range(count)]}
    if message_id == LOG_TEXT:
        return {"id": LOG_TEXT, "text": r.text()}
    return {"id": message_id}


def from_python(value):
    """A debug value for a Python number, bool or text."""
    if isinstance(value, bool):
        return ("bool", value)
    if isinstance(value, int):
        return ("int", value)
    if isinstance(value, float):
        return ("float", value)
    return ("text", str(value))


def show(value):
    """A debug value as text, the way a debugger prints it."""
    kind = value[0]
    if kind == "nil":
        return "nil"
    if kind == "text":
        return repr(value[1])
    if kind == "table":
        return "{" + ", ".join(show(k) + " = " + show(v) for k, v in value[1]) + "}"
    if kind == "ref":
        return "<table #%d>" % value[1]
    if kind == "bool":
        return "true" if value[1] else "false"
    if kind == "float":
        return "%g" % value[1]
    return str(value[1]) if len(value) > 1 else kind


class Connection:
    """One engine connected to the debugger's listening socket."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    @staticmethod
    def listen(host="127.0.0.1", port=61407):
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        server.bind((host, port))
        server.listen(1)
        return server

    def send(self, payload):
        self.sock.sendall(packet(payload))

    def send_raw(self, data):
        self.sock.sendall(data)

    def receive(self, timeout=10.0):
        """The next engine message (a dict), or None when the engine has gone or is silent."""
        self.sock.settimeout(timeout)
        while True:
            if len(self.buffer) >= 2:
                length = struct.unpack("<H", self.buffer[:2])[0]
                if len(self.buffer) >= 2 + length:
                    payload, self.buffer = self.buffer[2:2 + length], self.buffer[2 + length:]
                    return parse(payload)
            try:
                chunk = self.sock.recv(65536)
            except (socket.timeout, OSError):
                return None
            if not chunk:
                return None
            self.buffer += chunk

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass
