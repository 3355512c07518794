"""Prints the ratio of each benchmark to its baseline, both measured in one run.

A benchmark names its baseline through a counter-free convention: a benchmark
"BM_x/<case>" is compared against "BM_base_x/<case>" for each pair listed in
the binary's "velk_pairs" context entry ("x=base_x,..."); those of its
"velk_byte_pairs" entry are compared by their "bytes_per_message" counters.
"""
import json
import sys

data = json.load(open(sys.argv[1]))
times = {}
counters = {}
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    times[b["name"]] = b["real_time"]
    counters[b["name"]] = {k: v for k, v in b.items() if k.startswith("allocs") or k.startswith("bytes")}
pairs = data["context"].get("velk_pairs", "")
for pair in filter(None, pairs.split(",")):
    subject, base = pair.split("=")
    for name, t in times.items():
        if not name.startswith("BM_" + subject + "/") and name != "BM_" + subject:
            continue
        other = name.replace("BM_" + subject, "BM_" + base, 1)
        if other in times:
            extra = "".join(f"  {k}={v:g}" for k, v in counters[name].items())
            print(f"{name}: {t / times[other]:.2f}x {other}{extra}")
# Pairs compared by the bytes each keeps ("velk_byte_pairs", same form).
for pair in filter(None, data["context"].get("velk_byte_pairs", "").split(",")):
    subject, base = pair.split("=")
    def bytes_of(name):
        for n, c in counters.items():
            if n == name or n.startswith(name + "/"):
                return c.get("bytes_per_message")
        return None
    a = bytes_of("BM_" + subject)
    b = bytes_of("BM_" + base)
    if a and b:
        print(f"BM_{subject}: {a / b:.2f}x BM_{base} in bytes  ({a:.0f} against {b:.0f} per message)")
