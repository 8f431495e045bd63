# host_protocol_client.py - a second, independent reading of the host
# protocol (docs/host-protocol.md) for the tests that drive orvane-host.exe
# as the orvane command does: it starts the host under Wine, writes request
# frames to its standard input and reads answer frames from its output.
import os
import struct
import subprocess
import threading

RUN, ABOUT, DESCRIBE, STOP, QUIT, SHARE = 1, 2, 3, 4, 5, 6
VERSION = 2
# The describe answer's fields by their tags; the interface version is a
# number, the others are words.
FIELDS = {b"modl": "module", b"name": "name", b"catg": "category", b"intf": "interface",
          b"entr": "entry point", b"stat": "statistics file"}


def code(text):
    """'mox2' as the 32-bit number whose top byte is the first character."""
    return struct.unpack(">I", text.encode("ascii"))[0]


def request(kind, mode=0, dialog=False, width=0, height=0, planes=0, pixels=b"", mask=None,
            slot=None):
    """A frame; slot: the run's pixels (and mask, when mask is True) lie in that
    shared slot, and nothing follows the header."""
    header = struct.pack("<4sIII", b"ORVQ", VERSION, kind, mode if kind == RUN else 0)
    if kind == RUN:
        header += struct.pack("<BBBBIII", 1 if dialog else 0, 0 if mask is None else 1,
                              0 if slot is None else 1, slot or 0, width, height, planes)
        if slot is not None:
            return header
        return header + bytes(pixels) + (bytes(mask) if mask is not None else b"")
    return header + bytes(16)


def share(slot, path):
    """The share request: the Unix path of the file the slot's pixels lie in."""
    name = os.fsencode(path)
    return (struct.pack("<4sIII", b"ORVQ", VERSION, SHARE, slot) + bytes(16) +
            struct.pack("<I", len(name)) + name)


class Answer:
    def __init__(self):
        self.kind = self.result = self.selector = self.recorded_mode = 0
        self.width = self.height = self.planes = 0
        self.result_text = self.host_error = ""
        self.description = {}  # what a describe answer says, by FIELDS' names
        self.pixels = b""
        self.in_place = False

    def __repr__(self):
        return ("Answer(kind=%d result=%d selector=%d mode=%x %dx%dx%d text=%r error=%r "
                "description=%r)" % (self.kind, self.result, self.selector, self.recorded_mode,
                                     self.width, self.height, self.planes, self.result_text,
                                     self.host_error, self.description))


class Host:
    """orvane-host.exe under Wine, in the prefix the test runs in."""

    def __init__(self, module=None, env=None, args=None):
        host = os.path.join(os.environ["ORVANE_DIST"], "orvane-host.exe")
        argv = ["wine", host] + (["--module", module] if module is not None else [])
        argv += args or []
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.stderr = b""
        # Wine writes to standard error as it likes; a full pipe must never
        # hold the host up.
        self._drain = threading.Thread(target=self._read_stderr, daemon=True)
        self._drain.start()

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr += line

    def send(self, frame):
        self.process.stdin.write(frame)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.process.stdout.read(n - len(data))
            if not chunk:
                raise EOFError("the host's output ended after %d of %d bytes; stderr: %s"
                               % (len(data), n, self.stderr.decode(errors="replace")))
            data += chunk
        return data

    def _bytes(self):
        (n,) = struct.unpack("<I", self._exact(4))
        assert n <= 65536, n
        return self._exact(n)

    def _text(self):
        return self._bytes().decode("utf-8")

    def _field(self, description):
        tag = self._exact(4)
        value = self._bytes()
        if tag == b"intf":
            assert len(value) == 4, value
            description["interface"] = struct.unpack("<I", value)[0]
        elif tag in FIELDS:
            description[FIELDS[tag]] = value.decode("utf-8")

    def answer(self):
        header = self._exact(40)
        magic, version, kind, result, selector, mode, width, height, planes, fields, zero = \
            struct.unpack("<4sIIhhIIIIII", header)
        assert magic == b"ORVA" and version == VERSION and zero in (0, 1), header
        a = Answer()
        a.kind, a.result, a.selector, a.recorded_mode = kind, result, selector, mode
        a.width, a.height, a.planes = width, height, planes
        a.result_text = self._text()
        a.host_error = self._text()
        for _ in range(fields):
            self._field(a.description)
        a.in_place = zero == 1
        if planes and not a.in_place:
            a.pixels = self._exact(width * height * planes)
        return a

    def ask(self, frame):
        self.send(frame)
        return self.answer()

    def wait(self, timeout=60):
        """The exit status; the rest of the output must be empty."""
        status = self.process.wait(timeout)
        self._drain.join(5)
        return status

    def rest_of_output(self):
        return self.process.stdout.read()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._drain.join(5)
        for pipe in (self.process.stdin, self.process.stdout, self.process.stderr):
            try:
                pipe.close()
            except OSError:
                pass  # the input of a host that is gone
