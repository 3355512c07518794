#!/usr/bin/env python3
"""Turns emojibase-data's English data and GitHub shortcodes into a C++ table."""

import json
import sys
from decimal import Decimal


def version_of(lexeme):
    whole, _, frac = lexeme.partition(".")
    return int(whole), int(frac or "0")


def tone_of(tone):
    """1 to 5 for one skin tone, from 6 up for a pair of them."""
    if isinstance(tone, list):
        a, b = (int(t) for t in tone)
        return 6 + (a - 1) * 5 + (b - 1)
    return int(tone)


# emojibase groups with "component" (2) left out, numbered 0 to 8.
GROUPS = {0: 0, 1: 1, 3: 2, 4: 3, 5: 4, 6: 5, 7: 6, 8: 7, 9: 8}


def split_all(text, seps):
    pieces = [text]
    for sep in seps:
        pieces = [p for piece in pieces for p in piece.split(sep)]
    return pieces


def main():
    data_path, shortcodes_path, out_path = sys.argv[1:4]
    with open(data_path, encoding="utf-8") as f:
        data = json.load(f, parse_float=str, parse_int=str)
    with open(shortcodes_path, encoding="utf-8") as f:
        shortcodes = json.load(f)

    rows = []
    for entry in data:
        group = entry.get("group")
        if group is None or int(group) not in GROUPS:
            continue
        skins = entry.get("skins", [])
        family = [(entry, 0 if skins else None)]
        family += [(skin, tone_of(skin["tone"])) for skin in skins]
        for row, tone in family:
            rows.append((int(row["order"]), row, tone, GROUPS[int(group)]))
    rows.sort(key=lambda r: r[0])

    blob = bytearray()
    pieces = []
    piece_index = {}
    lists = []

    def piece(text):
        if text not in piece_index:
            raw = text.encode("utf-8")
            piece_index[text] = len(pieces)
            pieces.append((len(blob), len(raw)))
            blob.extend(raw)
        return piece_index[text]

    def piece_list(texts):
        at = len(lists)
        lists.extend(piece(t) for t in texts)
        return at, len(texts)

    lines = []
    for _, row, tone, group in rows:
        codes = shortcodes.get(row["hexcode"], [])
        if isinstance(codes, str):
            codes = [codes]
        major, minor = version_of(str(row["version"]))
        name = row["label"]
        fields = [piece(row["emoji"]), piece(name), major, minor]
        fields += piece_list(codes)
        fields += piece_list(split_all(name.lower(), [" ", "-", ":"]))
        fields += piece_list([p for code in codes for p in code.split("_")])
        fields += [-1 if tone is None else tone, group]
        lines.append("{" + ",".join(str(f) for f in fields) + "},")

    def c_chunks(data, width=100):
        for i in range(0, len(data), width):
            chunk = data[i:i + width]
            yield '"' + "".join(chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\?' else "\\%03o" % b
                                for b in chunk) + '"'

    def numbers(values, per_line=16):
        values = list(values)
        for i in range(0, len(values), per_line):
            yield ",".join(values[i:i + per_line]) + ","

    with open(out_path, "w", encoding="utf-8") as out:
        out.write("// Generated from emojibase-data by gen_emoji.py; do not edit.\n")
        out.write('#include "chat/rich/emoji_data.hpp"\n\nnamespace velk::chat::detail {\n\n')
        out.write("extern const char EMOJI_BLOB[] =\n" + "\n".join(c_chunks(blob)) + ";\n")
        out.write("extern const RawPiece EMOJI_PIECES[] = {\n" +
                  "\n".join(numbers("{%d,%d}" % p for p in pieces)) + "\n};\n")
        out.write("extern const std::size_t EMOJI_PIECE_COUNT = %d;\n" % len(pieces))
        out.write("extern const std::uint32_t EMOJI_LISTS[] = {\n" +
                  "\n".join(numbers(str(i) for i in lists)) + "\n0};\n")
        out.write("extern const std::size_t EMOJI_LIST_SIZE = %d;\n" % len(lists))
        out.write("extern const RawEmoji EMOJI_RAW[] = {\n" + "\n".join(lines) + "\n};\n")
        out.write("extern const std::size_t EMOJI_RAW_COUNT = %d;\n\n}  // namespace velk::chat::detail\n"
                  % len(lines))


if __name__ == "__main__":
    main()
