#!/usr/bin/env python3
"""scripts/release on a small dist/ of stand-in files: the archives hold what
each audience needs, the modules those each build lists in its order (a third
module among the two), unzip with their permissions, verify with sha256sum -c,
and come out byte-identical from files with other times; a missing file or a
list that names no plain file stops the release and leaves no archive behind.
  check_release_archives.py <scripts/release> <work dir>
"""
import os
import shutil
import subprocess
import sys
import zipfile

release, work = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


# The order of the list, not of the names, is the order of the archives.
MODULES = {"win32": ["NQ_Warpel.sep", "XY_Third.sem", "KV_Sondrel.sem"],
           "linux": ["NQ_Warpel.so", "XY_Third.so", "KV_Sondrel.so"]}
GUIDE = b"the guide the win32 build put together\n"


def make_dist(dist, mtime):
    shutil.rmtree(dist, ignore_errors=True)
    files = {"win32/modhost.exe": b"exe"}
    for build, names in MODULES.items():
        files.update({f"{build}/{n}": f"{build} {n}".encode() for n in names})
    for name in list(files):
        base, leaf = os.path.split(name)
        files[f"{base}/debug/{leaf}.debug"] = b"debug of " + files[name]
    # The manual and the lists have no debug file.
    for build, names in MODULES.items():
        files[f"{build}/modhost.1"] = b".TH MODHOST 1"
        files[f"{build}/delivered-modules.txt"] = "".join(n + "\n" for n in names).encode()
    files["win32/GUIDE.txt"] = GUIDE
    for name, data in files.items():
        path = os.path.join(dist, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    modhost = os.path.join(dist, "linux", "modhost")
    with open(modhost, "w") as f:
        f.write("#!/bin/sh\necho 'modhost 9.8.7 (Linux i386)'\n")
    os.chmod(modhost, 0o755)
    with open(os.path.join(dist, "linux", "debug", "modhost.debug"), "wb") as f:
        f.write(b"debug of modhost")
    for root, _, names in os.walk(dist):
        for n in names:
            os.utime(os.path.join(root, n), (mtime, mtime))


def run_release(dist, date="1700000000"):
    env = dict(os.environ, SOURCE_DATE_EPOCH=date)
    return subprocess.run([release, dist], env=env, capture_output=True, text=True)


def archives(dist):
    out = os.path.join(dist, "release")
    return {n: open(os.path.join(out, n), "rb").read() for n in sorted(os.listdir(out))}


win, lin = MODULES["win32"], MODULES["linux"]
expected = {
    "modules-9.8.7-win32.zip": win + ["LICENSE.txt", "GUIDE.txt", "SHA256SUMS"],
    "modhost-9.8.7-win32.zip": ["modhost.exe", "modhost.1", "debug/modhost.exe.debug"]
                               + [f"debug/{n}.debug" for n in win] + ["LICENSE.txt", "SHA256SUMS"],
    "modhost-9.8.7-linux-i386.zip": ["modhost"] + lin + ["modhost.1", "debug/modhost.debug"]
                                    + [f"debug/{n}.debug" for n in lin] + ["LICENSE.txt", "SHA256SUMS"],
}
programs = {"modhost", "modhost.exe", "wine-run"}
# The SDK holds the tree's framework, test support and examples whole, and
# what a project of its own builds and validates a module with.
root = os.path.dirname(os.path.dirname(os.path.abspath(release)))
sdk_entries = ["cmake/ModuleFrameworkConfig.cmake", "cmake/module_library.cmake", "cmake/module_exports.map",
               "cmake/version.rc.in", "cmake/toolchain-linux-i386.cmake", "cmake/toolchain-mingw-i686.cmake",
               "cmake/wine-run", "dist/linux/modhost", "dist/linux/modhost.1", "dist/win32/modhost.exe",
               "LICENSE.txt", "SHA256SUMS"]
for folder in ("framework", "tests/support", "examples"):
    for base, _, names in os.walk(os.path.join(root, folder)):
        sdk_entries += [os.path.relpath(os.path.join(base, n), root) for n in names]

first, second = os.path.join(work, "a", "dist"), os.path.join(work, "b", "dist")
make_dist(first, 1_000_000_000)
make_dist(second, 1_600_000_000)
for dist in (first, second):
    r = run_release(dist)
    check(r.returncode == 0, f"release in {dist} failed: {r.stderr}")
check(archives(first) == archives(second), "files with other times gave other archive bytes")
made = archives(first)
check(sorted(made) == sorted(list(expected) + ["module-sdk-9.8.7.zip", "SHA256SUMS"]),
      f"dist/release holds {sorted(made)}")

r = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=os.path.join(first, "release"), capture_output=True)
check(r.returncode == 0, "the archives' SHA256SUMS does not verify")

def check_entries(z):
    """Each entry's permissions and time stamp."""
    for info in z.infolist():
        mode = (info.external_attr >> 16) & 0o777
        want = 0o755 if os.path.basename(info.filename) in programs else 0o644
        check(mode == want, f"{info.filename}: mode {mode:o}, not {want:o}")
        check(info.date_time == (2023, 11, 14, 22, 13, 20), f"{info.filename}: time {info.date_time}")


unpacked = os.path.join(work, "unpacked")
shutil.rmtree(unpacked, ignore_errors=True)
for name, entries in expected.items():
    folder = name[:-len(".zip")]
    with zipfile.ZipFile(os.path.join(first, "release", name)) as z:
        check(z.testzip() is None, f"{name} is damaged")
        check(z.namelist() == [f"{folder}/{e}" for e in entries], f"{name} holds {z.namelist()}")
        check_entries(z)
        if name.startswith("modules-"):
            check(z.read(f"{folder}/GUIDE.txt") == GUIDE, f"{name}: GUIDE.txt is not the win32 build's")
        z.extractall(unpacked)
    r = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=os.path.join(unpacked, folder), capture_output=True)
    check(r.returncode == 0, f"SHA256SUMS in {name} does not verify: {r.stdout!r}")

with zipfile.ZipFile(os.path.join(first, "release", "module-sdk-9.8.7.zip")) as z:
    held = set(z.namelist())
    missing = [e for e in sdk_entries if f"module-sdk-9.8.7/{e}" not in held]
    check(not missing, f"the SDK lacks {missing}")
    check_entries(z)
    z.extractall(unpacked)
r = subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=os.path.join(unpacked, "module-sdk-9.8.7"),
                   capture_output=True)
check(r.returncode == 0, f"SHA256SUMS in the SDK does not verify: {r.stdout!r}")


def write(dist, name, data):
    with open(os.path.join(dist, name), "wb") as f:
        f.write(data)


# Each breaks the dist; the release stops, naming what broke, and leaves no
# archive, not even those it could have written.
broken = [
    ("a debug file of the last archive missing", lambda d: os.remove(os.path.join(d, "linux/debug/NQ_Warpel.so.debug")),
     "NQ_Warpel.so.debug"),
    ("a listed module missing", lambda d: os.remove(os.path.join(d, "win32/XY_Third.sem")),
     "delivered-modules.txt lists XY_Third.sem, which is not in"),
    ("the guide missing", lambda d: os.remove(os.path.join(d, "win32/GUIDE.txt")), "GUIDE.txt"),
    ("the list missing", lambda d: os.remove(os.path.join(d, "linux/delivered-modules.txt")),
     "delivered-modules.txt"),
    ("a list that names no module", lambda d: write(d, "win32/delivered-modules.txt", b"\n"), "lists no module"),
    ("a list that names a path", lambda d: write(d, "linux/delivered-modules.txt", b"KV_Sondrel.so\n../win32/modhost.exe\n"),
     "lists '../win32/modhost.exe', which is not a file name"),
]
for what, damage, message in broken:
    make_dist(second, 1_600_000_000)
    damage(second)
    r = run_release(second)
    check(r.returncode != 0 and message in r.stderr, f"{what}: exit {r.returncode}, {r.stderr!r}")
    out = os.path.join(second, "release")
    left = os.listdir(out) if os.path.isdir(out) else []
    check(not any(n.endswith(".zip") or n.endswith(".part") for n in left), f"{what}: the release left {left}")

for f in failures:
    print(f"FAIL: {f}")
sys.exit(1 if failures else 0)
