#!/usr/bin/env python3
"""The Qt window on a real X server: Xvfb, Qt's xcb platform and openbox as the window
manager. The window offers minimise and close and no maximise: its Motif hints grant
no maximise function and no maximise button, openbox lists no maximise (and no resize)
among the actions it allows, and a request to maximise it leaves its size as it was.

Usage: title_bar_buttons.py QUORVEX
Exit status 77 (skipped) when Xvfb or openbox is not installed; xprop, xwininfo
(x11-utils) and wmctrl are needed too, and their absence is a failure."""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
PROGRAM = None
WAIT_SECONDS = 30

# _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status. A field counts
# only when its flag is set; a field with its ALL bit set grants everything but the
# other bits it holds.
MWM_HINTS_FUNCTIONS = 0x1
MWM_HINTS_DECORATIONS = 0x2
MWM_FUNC_ALL = 0x1
MWM_FUNC_MINIMIZE = 0x8
MWM_FUNC_MAXIMIZE = 0x10
MWM_FUNC_CLOSE = 0x20
MWM_DECOR_ALL = 0x1
MWM_DECOR_MINIMIZE = 0x20
MWM_DECOR_MAXIMIZE = 0x40


def granted(hints, field, bit):
    """Whether the Motif hints grant one function (field 1) or decoration (field 2)."""
    flag, all_bit = (MWM_HINTS_FUNCTIONS, MWM_FUNC_ALL) if field == 1 else (MWM_HINTS_DECORATIONS, MWM_DECOR_ALL)
    if len(hints) <= field or not hints[0] & flag:
        return True  # the field is not set: the window manager grants everything
    value = hints[field]
    if value & all_bit:
        return not value & bit
    return bool(value & bit)


class X:
    """Xvfb and openbox, started for the test and ended with it."""

    def __init__(self, folder):
        self.processes = []
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp",
                    "-screen", "0", "800x600x24", "-dpi", "96"],
                   os.path.join(folder, "xvfb.log"), pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_end)
        if not number.strip():
            with open(os.path.join(folder, "xvfb.log"), errors="replace") as log:
                raise RuntimeError("Xvfb did not start:\n" + log.read())
        self.environment = dict(os.environ, DISPLAY=":" + number.decode().strip())
        # openbox with its default settings (/etc/xdg/openbox/rc.xml), none of the user's.
        openbox_environment = dict(self.environment, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                                   XDG_CACHE_HOME=os.path.join(folder, "cache"))
        self.openbox = self.start(["openbox", "--sm-disable"], os.path.join(folder, "openbox.log"),
                                  env=openbox_environment)
        self.wait_for(lambda: "window id #" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                      "openbox to take the screen", self.openbox, os.path.join(folder, "openbox.log"))

    def start(self, command, log_path, **options):
        with open(log_path, "wb") as log:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True, **options)
        self.processes.append(process)
        return process

    def run(self, *command):
        return subprocess.run(command, env=self.environment, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=WAIT_SECONDS).stdout

    def wait_for(self, condition, what, process=None, log_path=None):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            result = condition()
            if result:
                return result
            if process is not None and process.poll() is not None:
                with open(log_path, errors="replace") as log:
                    raise RuntimeError(f"waiting for {what}: {process.args[0]} ended with status "
                                       f"{process.returncode}:\n{log.read()}")
            time.sleep(0.05)
        raise RuntimeError(f"waited {WAIT_SECONDS} s for {what}")

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()

    # Properties, read with xprop.
    def values(self, window, name):
        """The values of a window property, as xprop prints them; None when it is not set."""
        output = self.run("xprop", "-id", window, "-notype", name).strip()
        if "=" not in output:
            return None
        text = output.split("=", 1)[1].strip()
        return [value.strip() for value in text.split(",")] if text else []

    def size(self, window):
        fields = {}
        for line in self.run("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return int(fields["Width"]), int(fields["Height"])

    def states(self, window):
        return set(self.values(window, "_NET_WM_STATE") or [])


class TitleBarButtons(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="quorvex-title-bar-")
        cls.x = None
        try:
            cls.x = X(cls.folder)
            cls.program = cls.x.start([PROGRAM], os.path.join(cls.folder, "quorvex.log"),
                                      env=dict(cls.x.environment, QT_QPA_PLATFORM="xcb"))
            # The window once openbox manages it (it lists the window with its class) and
            # has said what it allows.
            cls.window = cls.x.wait_for(cls.managedWindow, "the window under openbox", cls.program,
                                        os.path.join(cls.folder, "quorvex.log"))
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.x is not None:
            cls.x.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def managedWindow(cls):
        for line in cls.x.run("wmctrl", "-l", "-x").splitlines():
            fields = line.split()
            if len(fields) >= 3 and fields[2] == "quorvex.Quorvex":
                if cls.x.values(fields[0], "_NET_WM_ALLOWED_ACTIONS"):
                    return fields[0]
        return None

    def test_motifHints_grantMinimiseAndCloseButNoMaximise(self):
        hints = [int(value, 0) for value in self.x.values(self.window, "_MOTIF_WM_HINTS") or []]
        self.assertGreaterEqual(len(hints), 3, "the window sets no _MOTIF_WM_HINTS")
        shown = ", ".join(hex(value) for value in hints)
        for field, bit, name, expected in [
            (1, MWM_FUNC_MAXIMIZE, "the maximise function", False),
            (2, MWM_DECOR_MAXIMIZE, "the maximise button", False),
            (1, MWM_FUNC_MINIMIZE, "the minimise function", True),
            (2, MWM_DECOR_MINIMIZE, "the minimise button", True),
            (1, MWM_FUNC_CLOSE, "the close function", True),
        ]:
            with self.subTest(name):
                self.assertEqual(granted(hints, field, bit), expected,
                                 f"_MOTIF_WM_HINTS = {shown}: {name} {'not ' if expected else ''}granted")

    def test_windowManager_allowsNoMaximiseAndNoResize(self):
        actions = set(self.x.values(self.window, "_NET_WM_ALLOWED_ACTIONS") or [])
        for action in ["_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"]:
            with self.subTest(action):
                self.assertNotIn(action, actions)
        for action in ["_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"]:
            with self.subTest(action):
                self.assertIn(action, actions)

    def changeState(self, change):
        """Sends openbox one _NET_WM_STATE request ("add,maximized_vert", ...) and returns
        once openbox has handled it. openbox handles a window's requests in order: once
        it has turned "above" over, asked for next, it has answered the first request."""
        above = "_NET_WM_STATE_ABOVE" in self.x.states(self.window)
        self.x.run("wmctrl", "-i", "-r", self.window, "-b", change)
        self.x.run("wmctrl", "-i", "-r", self.window, "-b", "toggle,above")
        self.x.wait_for(lambda: ("_NET_WM_STATE_ABOVE" in self.x.states(self.window)) != above,
                        f"openbox to handle {change}")

    def test_maximiseRequest_leavesTheSizeAsItWas(self):
        size = self.x.size(self.window)
        for properties in ["maximized_vert,maximized_horz", "maximized_vert", "maximized_horz"]:
            with self.subTest(properties):
                try:
                    self.changeState("add," + properties)
                    self.assertEqual(self.x.size(self.window), size)
                    self.assertFalse({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                                     & self.x.states(self.window))
                finally:
                    self.changeState("remove,maximized_vert,maximized_horz")


def main():
    global PROGRAM
    if len(sys.argv) != 2:
        sys.exit("usage: title_bar_buttons.py QUORVEX")
    PROGRAM = os.path.abspath(sys.argv[1])
    for program in ["Xvfb", "openbox"]:
        if not shutil.which(program):
            print(f"skipped: {program} is not installed (scripts/setup installs it)")
            sys.exit(SKIPPED)
    for program, package in [("xprop", "x11-utils"), ("xwininfo", "x11-utils"), ("wmctrl", "wmctrl")]:
        if not shutil.which(program):
            sys.exit(f"{program} was not found: install the Debian package {package} (scripts/setup does)")
    unittest.main(argv=[sys.argv[0], "-v"])


if __name__ == "__main__":
    main()
