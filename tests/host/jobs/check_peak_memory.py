#!/usr/bin/env python3
"""A render's peak memory does not grow with its length: each case renders a
short stretch and one ten times longer, and the longer may not take more
memory than the shorter beyond a small tolerance. Warpel at 768 kHz (the
audio) and Sondrel at block 1 on noise (a published value per sample).
  check_peak_memory.py <render_check> <modhost> <Warpel> <Sondrel> <work dir>
"""
import os
import random
import shutil
import subprocess
import sys
import wave

check, modhost, warpel, sondrel, work = sys.argv[1:6]
# Both lengths make more calls than the transcript keeps (20000: it is bounded,
# but fills as a render starts); two runs of one length differ far less.
TOLERANCE_KB = 2048
failures = []

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

# Noise for ten times the short stretch: Sondrel publishes a value whenever a block's first sample changes.
noise = os.path.join(work, "noise.wav")
rng = random.Random(7)
with wave.open(noise, "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(48000)
    out.writeframes(rng.randbytes(2 * 48000 * 5))


def peak_kb(args):
    """Runs modhost with args; answers its peak resident size in KiB (render_check prints it last)."""
    run = subprocess.run([check, "peak", modhost] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = run.stdout.decode().splitlines()
    if run.returncode != 0 or not lines:
        failures.append(f"modhost {' '.join(args)}: exit {run.returncode}: {run.stderr.decode()}")
        return 0
    return int(lines[-1])


cases = [
    ("Warpel at 768 kHz", warpel, ["--rate", "768000", "--block", "32", "--pin", "Wake=1"], 1.0),
    ("Sondrel at block 1", sondrel, ["--in", noise, "--block", "1"], 0.5),
]
for name, library, args, seconds in cases:
    out = os.path.join(work, "out.wav")
    peaks = []
    for length in (seconds, seconds * 10):
        peaks.append(peak_kb(["render", library, "-o", out, "--seconds", str(length)] + args))
        for leftover in ("out.wav", "out.value.csv"):
            if os.path.exists(os.path.join(work, leftover)):
                os.remove(os.path.join(work, leftover))
    print(f"{name}: {seconds} s peaks at {peaks[0]} KiB, {seconds * 10} s at {peaks[1]} KiB")
    if peaks[1] - peaks[0] > TOLERANCE_KB:
        failures.append(f"{name}: {seconds * 10} s take {peaks[1] - peaks[0]} KiB more than {seconds} s")

for failure in failures:
    print(failure, file=sys.stderr)
sys.exit(1 if failures else 0)
