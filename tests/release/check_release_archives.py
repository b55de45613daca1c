#!/usr/bin/env python3
"""scripts/release on a small dist/ of stand-in files: the archives hold what
each audience needs, unzip with their permissions, verify with sha256sum -c,
and come out byte-identical from files with other times; a missing file
stops the release and leaves no archive behind.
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


def make_dist(dist, mtime):
    shutil.rmtree(dist, ignore_errors=True)
    files = {
        "win32/KV_Sondrel.sem": b"sem", "win32/NQ_Warpel.sep": b"sep", "win32/modhost.exe": b"exe",
        "linux/KV_Sondrel.so": b"so1", "linux/NQ_Warpel.so": b"so2",
    }
    # The manual has no debug file.
    manuals = {"win32/modhost.1": b".TH MODHOST 1", "linux/modhost.1": b".TH MODHOST 1"}
    for name in list(files):
        base, leaf = os.path.split(name)
        files[f"{base}/debug/{leaf}.debug"] = b"debug of " + files[name]
    files.update(manuals)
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


expected = {
    "modules-9.8.7-win32.zip": ["KV_Sondrel.sem", "NQ_Warpel.sep", "LICENSE.txt", "GUIDE.txt", "SHA256SUMS"],
    "modhost-9.8.7-win32.zip": ["modhost.exe", "modhost.1", "debug/modhost.exe.debug", "debug/KV_Sondrel.sem.debug",
                                "debug/NQ_Warpel.sep.debug", "LICENSE.txt", "SHA256SUMS"],
    "modhost-9.8.7-linux-i386.zip": ["modhost", "KV_Sondrel.so", "NQ_Warpel.so", "modhost.1", "debug/modhost.debug",
                                     "debug/KV_Sondrel.so.debug", "debug/NQ_Warpel.so.debug", "LICENSE.txt",
                                     "SHA256SUMS"],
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

# A file missing from the last archive: the release stops, naming it, and
# leaves no archive, not even the ones it could have written.
os.remove(os.path.join(second, "linux", "debug", "NQ_Warpel.so.debug"))
r = run_release(second)
check(r.returncode != 0 and "NQ_Warpel.so.debug" in r.stderr, f"a missing file gave exit {r.returncode}: {r.stderr}")
left = os.listdir(os.path.join(second, "release")) if os.path.isdir(os.path.join(second, "release")) else []
check(not any(n.endswith(".zip") or n.endswith(".part") for n in left), f"a failed release left {left}")

for f in failures:
    print(f"FAIL: {f}")
sys.exit(1 if failures else 0)
