#!/usr/bin/env python3
"""The performance tables from the benchmark JSON of each build: the best of
the repetitions (the run least disturbed by the rest of the machine), in ns
per sample for the curve and its baselines and in ns per call for Sondrel."""
import json
import sys

KERNELS = ["plain", "sse2", "avx2"]
REGIMES = ["zero", "soft", "hard", "floor"]


def medians(path):
    runs = {}
    with open(path) as f:
        data = json.load(f)
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        runs.setdefault(b["run_name"], []).append(b["real_time"])
    return {name: min(times) for name, times in runs.items()}, data["context"]


def per_sample(m, name):
    block = int(name.rsplit("/", 1)[1])
    return m[name] / block if name in m else None


def cell(v, digits=2):
    return "-" if v is None else f"{v:.{digits}f}"


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def curve_table(build, m):
    blocks = sorted({int(n.rsplit("/", 1)[1]) for n in m if n.startswith("curve/")})
    print(f"**{build}**, ns per sample (speed-up: plain / kernel; cost: kernel / cheapest loop)\n")
    print("| regime | block | plain | sse2 | avx2 | sse2 speed-up | avx2 speed-up | plain cost | sse2 cost | avx2 cost |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for regime in REGIMES:
        for block in blocks:
            ns = {k: per_sample(m, f"curve/{k}/{regime}/{block}") for k in KERNELS}
            cheapest = per_sample(m, f"cheapest/{block}")
            row = [regime, str(block)] + [cell(ns[k]) for k in KERNELS]
            row += [cell(ratio(ns["plain"], ns[k]), 1) + "×" for k in ("sse2", "avx2")]
            row += [cell(ratio(ns[k], cheapest), 1) + "×" for k in KERNELS]
            print("| " + " | ".join(row) + " |")
    print()


def baseline_table(builds):
    names = [b for b, _ in builds]
    blocks = sorted({int(n.rsplit("/", 1)[1]) for _, m in builds for n in m if n.startswith("copy/")})
    print("Baselines, ns per sample\n")
    print("| block | " + " | ".join(f"{b} copy | {b} cheapest" for b in names) + " |")
    print("|---:|" + "---:|---:|" * len(names))
    for block in blocks:
        cells = []
        for _, m in builds:
            cells += [cell(per_sample(m, f"copy/{block}"), 3), cell(per_sample(m, f"cheapest/{block}"), 3)]
        print(f"| {block} | " + " | ".join(cells) + " |")
    print()
    print("Sondrel's process routine, ns per call (an empty routine called the same way for comparison)\n")
    print("| block | " + " | ".join(f"{b} no message | {b} message | {b} empty" for b in names) + " |")
    print("|---:|" + "---:|---:|---:|" * len(names))
    for block in blocks:
        cells = []
        for _, m in builds:
            cells += [cell(m.get(f"sondrel/quiet/{block}"), 1), cell(m.get(f"sondrel/message/{block}"), 1),
                      cell(m.get(f"empty/{block}"), 1)]
        print(f"| {block} | " + " | ".join(cells) + " |")
    print()


def main(paths):
    builds = []
    for path in paths:
        m, context = medians(path)
        build = path.rsplit("/", 1)[-1].removesuffix(".json")
        builds.append((build, m))
    for build, m in builds:
        curve_table(build, m)
    baseline_table(builds)
    _, context = medians(paths[0])
    print(f"Measured on {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz, {context.get('date')}.")


if __name__ == "__main__":
    main(sys.argv[1:])
