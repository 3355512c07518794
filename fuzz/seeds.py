#!/usr/bin/env python3
"""Writes the string literals of C++ test sources into a folder, one file
each, as seed inputs: raw strings as they stand, ordinary ones with their
escapes decoded, adjacent literals joined."""
import hashlib
import pathlib
import re
import sys

LITERAL = re.compile(r'R"([^()\\ ]{0,16})\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"', re.S)
ESCAPE = re.compile(r'\\(x[0-9a-fA-F]+|[0-7]{1,3}|u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|.)', re.S)
SIMPLE = {'n': b'\n', 't': b'\t', 'r': b'\r', '0': b'\0', 'a': b'\a', 'b': b'\b', 'f': b'\f', 'v': b'\v'}


def unescape(body):
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode()
        e = m.group(1)
        if e[0] == 'x':
            out.append(int(e[1:], 16) & 0xFF)
        elif e[0] in 'uU':
            out += chr(int(e[1:], 16)).encode('utf-8', 'surrogatepass')
        elif e[0] in '01234567':
            out.append(int(e, 8) & 0xFF)
        else:
            out += SIMPLE.get(e, e.encode())
        pos = m.end()
    out += body[pos:].encode()
    return bytes(out)


def literals(source):
    pending, last_end = None, None
    for m in LITERAL.finditer(source):
        value = m.group(2).encode() if m.group(2) is not None else unescape(m.group(3))
        if pending is not None and source[last_end:m.start()].strip() == '':
            pending += value
        else:
            if pending is not None:
                yield pending
            pending = value
        last_end = m.end()
    if pending is not None:
        yield pending


def main():
    out = pathlib.Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name in sys.argv[2:]:
        for value in literals(pathlib.Path(name).read_text(errors='replace')):
            if len(value) >= 2:
                (out / hashlib.sha1(value).hexdigest()).write_bytes(value)


main()
