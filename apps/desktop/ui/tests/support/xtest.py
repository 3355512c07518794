#!/usr/bin/python3
"""Real input through the X server's XTEST extension, as a user gives it.

  xtest.py click X Y     moves the pointer to (X, Y) and clicks button 1
  xtest.py type TEXT     types TEXT key by key; "\\n" is Return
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


def main(args):
    d = display.Display()
    if args[0] == "click":
        x, y = int(args[1]), int(args[2])
        xtest.fake_input(d, X.MotionNotify, x=x, y=y)
        d.sync()
        time.sleep(0.05)
        xtest.fake_input(d, X.ButtonPress, 1)
        xtest.fake_input(d, X.ButtonRelease, 1)
        d.sync()
    elif args[0] == "type":
        for ch in args[1]:
            press(d, *key_of(d, ch))
    else:
        raise SystemExit(f"unknown command {args[0]!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
