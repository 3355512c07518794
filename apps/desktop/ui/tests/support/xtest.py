#!/usr/bin/python3
"""Real input through the X server's XTEST extension, as a user gives it.

  xtest.py click X Y [B]         moves the pointer to (X, Y) and clicks button B (1)
  xtest.py drag X1 Y1 X2 Y2      presses button 1 at (X1, Y1), moves in steps to
                                 (X2, Y2) and releases there
  xtest.py type TEXT             types TEXT key by key; "\\n" is Return
  xtest.py key COMBO             presses a combination such as "ctrl+c",
                                 "ctrl+slash" or "Escape" (X keysym names)
"""
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest


def press(d, keycode, shift):
    shift_code = d.keysym_to_keycode(XK.XK_Shift_L)
    if shift:
        xtest.fake_input(d, X.KeyPress, shift_code)
    xtest.fake_input(d, X.KeyPress, keycode)
    xtest.fake_input(d, X.KeyRelease, keycode)
    if shift:
        xtest.fake_input(d, X.KeyRelease, shift_code)
    d.sync()
    time.sleep(0.02)


def key_of(d, ch):
    keysym = XK.XK_Return if ch == "\n" else XK.string_to_keysym(ch) or ord(ch)
    keycode = d.keysym_to_keycode(keysym)
    if keycode == 0:
        raise SystemExit(f"no key for {ch!r}")
    return keycode, d.keycode_to_keysym(keycode, 0) != keysym


def move(d, x, y):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()
    time.sleep(0.05)


def combo(d, text):
    names = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
    codes = []
    for part in text.split("+"):
        keysym = XK.string_to_keysym(names.get(part.lower(), part))
        code = d.keysym_to_keycode(keysym)
        if keysym == 0 or code == 0:
            raise SystemExit(f"no key for {part!r}")
        codes.append(code)
    for code in codes:
        xtest.fake_input(d, X.KeyPress, code)
    for code in reversed(codes):
        xtest.fake_input(d, X.KeyRelease, code)
    d.sync()
    time.sleep(0.05)


def main(args):
    d = display.Display()
    if args[0] == "click":
        button = int(args[3]) if len(args) > 3 else 1
        move(d, int(args[1]), int(args[2]))
        xtest.fake_input(d, X.ButtonPress, button)
        xtest.fake_input(d, X.ButtonRelease, button)
        d.sync()
    elif args[0] == "drag":
        x1, y1, x2, y2 = (int(a) for a in args[1:5])
        move(d, x1, y1)
        xtest.fake_input(d, X.ButtonPress, 1)
        d.sync()
        time.sleep(0.1)
        steps = 8
        for i in range(1, steps + 1):
            move(d, x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
        time.sleep(0.1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()
    elif args[0] == "key":
        combo(d, args[1])
    elif args[0] == "type":
        for ch in args[1]:
            press(d, *key_of(d, ch))
    else:
        raise SystemExit(f"unknown command {args[0]!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
