#!/usr/bin/python3
"""Runs a test program isolated from the developer's desktop.

Fresh temporary REDO_VURO, HOME, XDG_RUNTIME_DIR and TEST_TMPDIR (which turns
usage counts off), a private session bus, and a system bus address that
leads nowhere. With --xvfb, a private X server of 1280x800x24 as well.
"""
import os
import shutil
import subprocess
import sys
import tempfile


def main() -> int:
    args = sys.argv[1:]
    xvfb = False
    while args and args[0] != "--":
        if args[0] == "--xvfb":
            xvfb = True
        args = args[1:]
    args = args[1:]
    root = tempfile.mkdtemp(prefix="velk-test-")
    try:
        env = dict(os.environ)
        for name, sub in (("REDO_VURO", "home"), ("HOME", "user"),
                          ("XDG_RUNTIME_DIR", "run"), ("TEST_TMPDIR", "tmp")):
            path = os.path.join(root, sub)
            os.mkdir(path, 0o700)
            env[name] = path
        env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + os.path.join(root, "no-system-bus")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        cmd = ["dbus-run-session", "--"]
        if xvfb:
            cmd += ["xvfb-run", "-a", "-s", "-screen 0 1280x800x24"]
        return subprocess.call(cmd + args, env=env)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
