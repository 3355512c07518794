#!/usr/bin/env python3
"""Embeds the listed TextMate grammars of tm-grammars (and those they embed)
in a generated C++ source, with the licence notices that go with them."""

import json
import os
import sys

PERMISSIVE = {"MIT", "Apache-2.0", "BSD-2-Clause", "BSD-3-Clause", "ISC", "0BSD"}
CHUNK = 30000


def raw_literal(text):
    delim = "velk"
    while ")" + delim + '"' in text:
        delim += "x"
    parts = [text[i:i + CHUNK] for i in range(0, len(text), CHUNK)] or [""]
    return "\n".join('R"%s(%s)%s"' % (delim, p, delim) for p in parts)


def notice_entries(notice_text):
    """The NOTICE file's entries as (set of file names, text)."""
    entries = []
    for block in notice_text.split("=" * 105):
        lines = block.strip("\n").splitlines()
        for i, line in enumerate(lines):
            if line.startswith("Files:"):
                files = {f.strip() for f in line[len("Files:"):].split(",")}
                entries.append((files, "\n".join(lines[i:])))
                break
    return entries


def main():
    index_path, grammar_dir, list_path, notice_path, tm_license, emoji_license, out_cpp = sys.argv[1:8]
    with open(index_path, encoding="utf-8") as f:
        index = {g["name"]: g for g in json.load(f)}
    with open(list_path, encoding="utf-8") as f:
        wanted = [l.strip() for l in f if l.strip() and not l.startswith("#")]

    chosen, refused = [], set()
    todo = list(wanted)
    while todo:
        name = todo.pop(0)
        if name in chosen or name in refused:
            continue
        g = index.get(name)
        if g is None:
            sys.exit("gen_grammars: no grammar named %s" % name)
        if g["license"] not in PERMISSIVE:
            if name in wanted:
                sys.exit("gen_grammars: %s has licence %s" % (name, g["license"]))
            refused.add(name)
            continue
        chosen.append(name)
        todo.extend(g["embedded"])

    out = ["// Generated from tm-grammars by gen_grammars.py; do not edit.",
           '#include "chat/code/embedded.hpp"', "", "namespace velk::chat::code::detail {", ""]
    table = []
    for i, name in enumerate(chosen):
        g = index[name]
        with open(os.path.join(grammar_dir, name + ".json"), encoding="utf-8") as f:
            grammar = json.load(f)
        exts = []
        for e in list(g["aliases"]) + [str(t).lstrip(".") for t in grammar.get("fileTypes", [])]:
            if e and e not in exts:
                exts.append(e)
        text = json.dumps(grammar, ensure_ascii=False, separators=(",", ":"))
        out.append("static const char* const EXT_%d[] = {%s};" %
                   (i, ", ".join(json.dumps(e) for e in exts) or "nullptr"))
        out.append("static const char JSON_%d[] =\n%s;" % (i, raw_literal(text)))
        table.append("  {%s, %s, %s, EXT_%d, %d, JSON_%d, sizeof(JSON_%d) - 1}," %
                     (json.dumps(g["scopeName"]), json.dumps(name), json.dumps(g["displayName"]), i, len(exts), i, i))
    out.append("extern const EmbeddedGrammar EMBEDDED_GRAMMARS[] = {\n" + "\n".join(table) + "\n};")
    out.append("extern const std::size_t EMBEDDED_GRAMMAR_COUNT = %d;" % len(chosen))

    files = {n + ".json" for n in chosen}
    with open(notice_path, encoding="utf-8") as f:
        entries = [text for names, text in notice_entries(f.read()) if names & files]
    with open(tm_license, encoding="utf-8") as f:
        tm = f.read()
    with open(emoji_license, encoding="utf-8") as f:
        emoji = f.read()
    notices = ("Emoji data: emojibase-data\n\n" + emoji + "\n\nCode grammars: tm-grammars\n\n" + tm +
               "\n\nGrammars embedded: " + ", ".join(chosen) + "\n\n" + "\n\n".join(entries) + "\n")
    out.append("extern const char DATA_NOTICES[] =\n%s;" % raw_literal(notices))
    out.append("extern const std::size_t DATA_NOTICES_SIZE = sizeof(DATA_NOTICES) - 1;")
    out.append("\n}  // namespace velk::chat::code::detail")
    with open(out_cpp, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    with open(os.path.splitext(out_cpp)[0] + "_notices.txt", "w", encoding="utf-8") as f:
        f.write(notices)


if __name__ == "__main__":
    main()
