"""A render long enough to show the progress bar, with stderr on a terminal:
the bar is drawn there and cleared before the report's last lines, and
stdout, the report, holds none of it; -q draws none, and neither does a
render whose stderr is no terminal.

    check_progress_bar.py MODHOST WARPEL WORK
"""
import concurrent.futures
import os
import pty
import re
import select
import subprocess
import sys

modhost, warpel, work = sys.argv[1:4]
os.makedirs(work, exist_ok=True)
# Seconds of work, not of sound: a block of one sample costs a call each; all
# the calls may take --timeout and the sound's length, room on a busy machine.
render = [modhost, "render", warpel, "--pin", "Wake=5V", "--seconds", "9", "--rate", "96000", "--block", "1",
          "--timeout", "60"]
BAR = re.compile(rb"\r\[[#.]{40}\] [0-9]+%")


def run(name, extra, terminal):
    out_path = os.path.join(work, name + ".txt")
    with open(out_path, "wb") as out:
        if not terminal:
            done = subprocess.run(render + ["-o", os.path.join(work, name + ".wav")] + extra, stdout=out,
                                  stderr=subprocess.PIPE, timeout=120)
            return done.returncode, done.stderr, open(out_path, "rb").read()
        master, slave = pty.openpty()
        child = subprocess.Popen(render + ["-o", os.path.join(work, name + ".wav")] + extra, stdout=out,
                                 stderr=slave)
        os.close(slave)
        err = b""
        while True:
            ready, _, _ = select.select([master], [], [], 120)
            if not ready:
                child.kill()
                raise RuntimeError(f"{name}: no end within 120 s")
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal's other side closed
                chunk = b""
            if not chunk:
                break
            err += chunk
        os.close(master)
        return child.wait(), err, open(out_path, "rb").read()


failures = []
cases = [  # name, options, stderr on a terminal, a bar expected
    ("bar", [], True, True),
    ("quiet", ["-q"], True, False),
    ("piped", [], False, False),
]
# Side by side: each takes seconds.
with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
    runs = [pool.submit(run, name, extra, terminal) for name, extra, terminal, _ in cases]
for (name, extra, terminal, bar), running in zip(cases, runs):
    rc, err, out = running.result()
    drawn = BAR.findall(err)
    if rc != 0:
        failures.append(f"{name}: exit {rc}\n{err!r}")
    elif bar and (not drawn or not err.endswith(b"\r")):
        failures.append(f"{name}: expected a bar drawn on stderr and cleared, got {err[-300:]!r}")
    elif not bar and err:
        failures.append(f"{name}: expected nothing on stderr, got {err[-300:]!r}")
    elif b"\r" in out or b"%" in out or not out.startswith(b"modhost render ") or b"\nrendered " not in out:
        failures.append(f"{name}: expected the report alone on stdout, got {out!r}")
if failures:
    sys.exit("\n".join(failures))
