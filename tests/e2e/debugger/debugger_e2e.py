#!/usr/bin/env python3
"""The real engine against a test debugger built on tools/tolvex-debug's
protocol module: stop at start, breakpoints, stack, locals, globals, steps,
changed values seen by the script, the log request, malformed packets, a
peer that vanishes or stops reading, SIGTERM while paused, nobody
listening.

usage: debugger_e2e.py DIST_DIR TOOL_DIR
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

DIST = os.path.abspath(sys.argv[1])
sys.path.insert(0, os.path.abspath(sys.argv[2]))
from tolvexdebug import protocol as p  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "debuggee.lua")
PROFILE = "Documents/My Games/TOLVEX Engine 4.1.2"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Engine:
    """One run of tolvex with the debugger settings in its profile."""

    def __init__(self, port, connect_at_start=True, env=None):
        self.home = tempfile.mkdtemp(prefix="tolvex-debugger-")
        with open(os.path.join(DIST, "game.xml")) as f:
            settings = f.read()
        line = '<scriptDebugger host="127.0.0.1" port="61407" connectAtStart="false"/>'
        assert line in settings, "game.xml has no scriptDebugger line"
        settings = settings.replace(line, '<scriptDebugger host="127.0.0.1" port="%d" connectAtStart="%s"/>'
                                    % (port, "true" if connect_at_start else "false"))
        os.makedirs(os.path.join(self.home, PROFILE))
        with open(os.path.join(self.home, PROFILE, "game.xml"), "w") as f:
            f.write(settings)
        environment = dict(os.environ)
        environment.update({"HOME": self.home, "TOLVEX_HEADLESS": "1", "TOLVEX_ANSWER": "no"})
        environment.setdefault("SDL_VIDEODRIVER", "offscreen")
        environment.setdefault("ALSOFT_DRIVERS", "null")
        environment.update(env or {})
        self.out_path = os.path.join(self.home, "out.txt")
        self.out = open(self.out_path, "w")
        self.process = subprocess.Popen([os.path.join(DIST, "tolvex"), "-script", SCRIPT], cwd=DIST,
                                        stdout=self.out, stderr=subprocess.STDOUT, env=environment)

    def wait(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def output(self):
        self.out.flush()
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.out.close()
        shutil.rmtree(self.home, ignore_errors=True)


class DebuggerRun(unittest.TestCase):
    def setUp(self):
        self.port = free_port()
        self.server = p.Connection.listen("127.0.0.1", self.port)
        self.server.settimeout(60)
        self.engine = None
        self.connection = None

    def tearDown(self):
        if self.connection:
            self.connection.close()
        self.server.close()
        if self.engine:
            self.engine.close()

    def start(self, **kwargs):
        self.engine = Engine(self.port, **kwargs)
        sock, _ = self.server.accept()
        self.connection = p.Connection(sock)

    def next(self, wanted):
        """The next message of that id (log texts and others skipped)."""
        while True:
            message = self.connection.receive(timeout=60)
            self.assertIsNotNone(message, "the engine went silent waiting for %d" % wanted)
            if message["id"] == wanted:
                return message

    def stop(self):
        """A whole stop: break, stack, locals, globals."""
        stop = self.next(p.BREAK)
        stop["levels"] = self.next(p.CALL_STACK)["levels"]
        stop["locals"] = dict((k[1], v) for k, v in self.next(p.LOCALS)["pairs"])
        stop["globals"] = dict((k[1], v) for k, v in self.next(p.GLOBALS)["pairs"])
        return stop

    def test_a_session(self):
        self.start()
        first = self.stop()
        self.assertEqual((first["source"], first["line"]), (SCRIPT, 0))
        self.assertEqual(first["globals"].get("counter"), None)  # the first line has not run
        self.connection.send(p.add_breakpoint(SCRIPT, 4))  # counter = counter + doubled
        self.connection.send(p.simple(p.CONTINUE))

        at = self.stop()
        self.assertEqual(at["line"], 4)
        self.assertEqual([level[2] for level in at["levels"][:2]], ["bump", "update"])
        self.assertEqual(at["levels"][1][0], 11)  # update's call of bump, 0-based
        self.assertEqual(at["locals"], {"amount": ("int", 1), "doubled": ("int", 2)})
        self.assertEqual(at["globals"]["counter"], ("int", 0))
        self.assertEqual(at["globals"]["settings"][0], "table")
        self.assertNotIn("string", at["globals"])
        self.assertNotIn("bump", at["globals"])

        self.connection.send(p.set_local(0, "doubled", ("int", 40)))
        self.connection.send(p.simple(p.STEP_OVER))
        self.assertEqual(self.stop()["line"], 5)
        self.connection.send(p.simple(p.STEP_OUT))
        out = self.stop()
        self.assertEqual(out["levels"][0][2], "update")
        # The first line run after bump returned: the one after its call.
        self.assertEqual(out["line"], 12)
        self.assertEqual(out["locals"].get("value"), ("int", 40))

        self.connection.send(p.set_global("speed", ("int", 7), [("text", "settings")]))
        self.connection.send(p.set_global("depth", ("float", 2.5), [("text", "settings"), ("text", "nested")]))
        self.connection.send(p.remove_breakpoint(SCRIPT, 4))
        self.connection.send(p.simple(p.GET_FULL_LOG))
        while self.next(p.LOG_TEXT)["text"] != "TODO: getFullLog\n":
            pass
        # Nonsense and a request with its text cut short: dropped, no harm.
        self.connection.send_raw(p.packet(b"\x63"))
        self.connection.send_raw(p.packet(bytes([p.ADD_BREAKPOINT, 200, 0])))
        self.connection.send(p.simple(p.CONTINUE))
        self.connection.send(p.simple(p.DETACH))
        self.assertEqual(self.engine.wait(), 0, self.engine.output())
        output = self.engine.output()
        self.assertIn("Remote Debugger: connected (127.0.0.1:%d)" % self.port, output)
        self.assertIn("counter 40 speed 7 depth 2.5", output)
        self.assertIn("Remote Debugger: malformed request 99 dropped", output)
        self.assertIn("Remote Debugger: malformed request 5 dropped", output)

    def test_a_debugger_that_vanishes_while_paused(self):
        self.start()
        self.stop()
        self.connection.close()
        self.connection = None
        self.assertEqual(self.engine.wait(), 0, self.engine.output())
        self.assertIn("counter 6 speed 1 depth 2", self.engine.output())

    def test_sigterm_while_paused_ends_the_game(self):
        self.start()
        self.stop()
        self.engine.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.engine.wait(), 0, self.engine.output())

    def test_a_debugger_that_stops_reading(self):
        self.start(env={"DEBUGGEE_CHATTY": "1"})
        self.stop()
        self.connection.send(p.simple(p.CONTINUE))
        # Not another byte read: about 6 MB of log text for 60 frames.
        started = time.time()
        self.assertEqual(self.engine.wait(timeout=120), 0, self.engine.output()[-3000:])
        self.assertLess(time.time() - started, 120)
        self.assertIn("counter 120 speed 1 depth 2", self.engine.output())

    def test_nobody_listening(self):
        self.server.close()
        self.server = socket.socket()
        engine = Engine(self.port)
        self.engine = engine
        self.assertEqual(engine.wait(), 0, engine.output())
        output = engine.output()
        self.assertIn("Remote Debugger: connection failed (127.0.0.1:%d)" % self.port, output)
        self.assertIn("counter 6 speed 1 depth 2", output)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
