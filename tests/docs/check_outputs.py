#!/usr/bin/env python3
"""The outputs the documents show, against what the build prints.

    check_outputs.py --build NAME --work DIR [options] DOC...

A shown session is an indented block of `$ COMMAND` lines, each followed by
what it prints (standard output and error as a terminal shows them). The
HTML comment before the block says how it is checked:

    <!-- output: linux -->                    run on the linux build
    <!-- output: win32; varies: addresses --> run on the win32 build; 0x1234ABCD is any address
    <!-- output: linux; before: COMMAND -->   COMMAND prepares the block's folder first
    <!-- output: not checked: REASON -->      shown, not run

Every block that shows a `$` line has such a comment. The commands of a
block run in order in a folder of its own, through bash, as typed from the
top of the source tree: that folder holds what --link, --strip and
--signals place there (dist/linux/modhost, the libraries, the fixtures) and
an empty docs/. `$?` is the status of the command before. What varies from
run to run is named in `varies:`, from a small set (VARIES); a line `...`
in the shown output stands for any number of lines. Lines are compared
without trailing spaces.

Options:
  --link REL=PATH      REL in each block's folder is (a link to) PATH
  --strip REL=PATH     REL is PATH as the release strips it (--cmake, --objcopy, --strip-script)
  --signals REL=PROG   PROG writes its signals into the folder REL
  --update             write what the build prints into the documents, where a
                       command's output differs and shows no `...` (also with
                       DOCS_UPDATE=1 in the environment, as in
                       `DOCS_UPDATE=1 ctest --preset linux -R docs.outputs`)
  --jobs N             blocks run side by side (default 4)
  --root DIR           the documents are named from DIR (default: here)

One line per difference with the document, the line and the command, then
the difference; exit 1 if any.
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import shutil
import subprocess
import sys

MARKER = re.compile(r"^\s*<!--\s*output:\s*(.*?)\s*-->\s*$")
PROMPT = "$ "
INDENT = "    "
ELISION = "..."
COMMAND_SECONDS = 120

# What may differ between two runs of one command, and what it is read as.
VARIES = {
    "addresses": [(re.compile(r"0x[0-9A-Fa-f]{8}\b"), "0x<address>")],
    "times": [(re.compile(r'("seconds": |time=")[0-9.e+-]+'), r"\1<time>")],
}


class Command:
    def __init__(self, line, text):
        self.line = line      # the document's line number of the `$` line
        self.text = text      # the command as typed
        self.shown = []       # what the document shows it printing
        self.printed = None   # what it printed, once run


class Block:
    def __init__(self, doc, line, mark):
        self.doc, self.line = doc, line
        self.build, self.varies, self.before, self.reason = None, [], [], None
        self.commands = []
        self.problems = []
        words = mark.split(";")
        head = words[0].strip()
        if head.startswith("not checked"):
            self.reason = head.partition(":")[2].strip() or None
            if not self.reason:
                self.problems.append("a block not checked says why: <!-- output: not checked: REASON -->")
            return
        self.build = head
        for word in words[1:]:
            key, _, value = word.strip().partition(":")
            value = value.strip()
            if key == "varies":
                for name in (v.strip() for v in value.split(",")):
                    if name not in VARIES:
                        self.problems.append(f"varies: '{name}' is none of {', '.join(sorted(VARIES))}")
                    self.varies.append(name)
            elif key == "before" and value:
                self.before.append(value)
            else:
                self.problems.append(f"'{word.strip()}' is neither varies: nor before:")

    def where(self, line=None):
        return f"{self.doc}:{self.line if line is None else line}"


def blocks_of(doc, text):
    """The marked blocks of a document, and the problems of its markings."""
    lines = text.splitlines()
    found, problems = [], []
    marked = set()
    i = 0
    while i < len(lines):
        match = MARKER.match(lines[i])
        if not match:
            i += 1
            continue
        block = Block(doc, i + 1, match.group(1))
        i += 1
        while i < len(lines) and not lines[i].strip():
            i += 1
        start = i
        while i < len(lines) and (lines[i].startswith(INDENT) or not lines[i].strip()):
            i += 1
        body = [(n + 1, lines[n][len(INDENT):].rstrip()) for n in range(start, i)]
        while body and not body[-1][1]:
            body.pop()
        for number, line in body:
            if line.startswith(PROMPT):
                block.commands.append(Command(number, line[len(PROMPT):]))
            elif block.commands:
                block.commands[-1].shown.append(line)
        if not block.commands:
            block.problems.append("the comment is followed by no indented block with a `$` line")
        marked.update(n for n, _ in body)
        found.append(block)
    for number, line in enumerate(lines, 1):
        if line.startswith(INDENT + PROMPT) and number not in marked and in_code(lines, number - 1):
            problems.append(f"{doc}:{number}: a shown command without an <!-- output: ... --> comment before its block")
    return found, problems


def in_code(lines, index):
    """An indented line is code when a blank line or more code comes before it."""
    while index > 0:
        index -= 1
        if not lines[index].strip():
            return True
        if not lines[index].startswith(INDENT):
            return False
    return True


def normalised(lines, varies):
    out = []
    for line in lines:
        for name in varies:
            for pattern, replacement in VARIES[name]:
                line = pattern.sub(replacement, line)
        out.append(line.rstrip())
    return out


def matches(shown, printed):
    """shown, with `...` lines standing for any run of lines, is printed."""
    parts = [[]]
    for line in shown:
        if line == ELISION:
            parts.append([])
        else:
            parts[-1].append(line)
    if len(parts) == 1:
        return shown == printed
    first, last = parts[0], parts[-1]
    if printed[:len(first)] != first or len(printed) < len(first) + len(last):
        return False
    if last and printed[len(printed) - len(last):] != last:
        return False
    at, end = len(first), len(printed) - len(last)
    for part in parts[1:-1]:
        while at + len(part) <= end and printed[at:at + len(part)] != part:
            at += 1
        if at + len(part) > end:
            return False
        at += len(part)
    return True


def run_block(block, tree, folder):
    """Runs the block's commands in a folder of its own; answers the problems."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "docs"))
    for name in os.listdir(tree):
        os.symlink(os.path.join(tree, name), os.path.join(folder, name))
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("NO_COLOR", None)

    def bash(text):
        return subprocess.run(["bash", "-c", text], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=COMMAND_SECONDS)

    for text in block.before:
        result = bash(text)
        if result.returncode != 0:
            return [f"{block.where()}: before: {text}: exit {result.returncode}\n"
                    + result.stdout.decode("utf-8", "replace")]
    problems = []
    status = 0
    for command in block.commands:
        try:
            result = bash(f"(exit {status}); {command.text}")
        except subprocess.TimeoutExpired:
            problems.append(f"{block.where(command.line)}: $ {command.text}: still running after {COMMAND_SECONDS} s")
            break
        status = result.returncode
        command.printed = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").splitlines()
        shown = normalised(command.shown, block.varies)
        printed = normalised(command.printed, block.varies)
        if not matches(shown, printed):
            diff = difflib.unified_diff(shown, printed, "shown", "printed", lineterm="", n=2)
            problems.append(f"{block.where(command.line)}: $ {command.text}\n" + "\n".join(diff))
    return problems


def update(path, blocks):
    """Writes what each differing command printed in place of what was shown."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    edits = []
    for block in blocks:
        for command in block.commands:
            if command.printed is None or ELISION in command.shown:
                continue
            if normalised(command.shown, block.varies) == normalised(command.printed, block.varies):
                continue
            edits.append((command.line, len(command.shown), [(INDENT + l).rstrip() for l in command.printed]))
    for line, count, new in sorted(edits, reverse=True):
        lines[line:line + count] = new
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return len(edits)


def place(tree, args):
    for entry in args.link:
        rel, path = entry.split("=", 1)
        target = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.symlink(os.path.abspath(path), target)
    for entry in args.strip:
        rel, path = entry.split("=", 1)
        target = os.path.join(tree, rel)
        debug = os.path.join(os.path.dirname(target), "debug", os.path.basename(rel) + ".debug")
        os.makedirs(os.path.dirname(debug), exist_ok=True)
        subprocess.run([args.cmake, f"-DOBJCOPY={args.objcopy}", f"-DINPUT={path}", f"-DOUTPUT={target}",
                        f"-DDEBUG_FILE={debug}", "-P", args.strip_script], check=True)
    for entry in args.signals:
        rel, program = entry.split("=", 1)
        folder = os.path.join(tree, rel)
        os.makedirs(folder, exist_ok=True)
        subprocess.run([program, folder], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--root", default=".")
    parser.add_argument("--link", action="append", default=[])
    parser.add_argument("--strip", action="append", default=[])
    parser.add_argument("--signals", action="append", default=[])
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--objcopy", default="objcopy")
    parser.add_argument("--strip-script")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("docs", nargs="+")
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    tree = os.path.join(work, "tree")
    os.makedirs(tree)
    place(tree, args)

    problems, runs, skipped = [], [], 0
    by_doc = {}
    for path in args.docs:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        name = os.path.relpath(path, args.root)
        found, marking = blocks_of(name, text)
        problems += marking
        by_doc[path] = found
        for block in found:
            problems += [f"{block.where()}: {p}" for p in block.problems]
            if block.problems:
                continue
            if block.build == args.build:
                runs.append(block)
            else:
                skipped += 1
    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        folders = [os.path.join(work, f"{os.path.basename(b.doc)}-{b.line}") for b in runs]
        for found in pool.map(run_block, runs, [tree] * len(runs), folders):
            problems += found
    for line in problems:
        print(line)
    commands = sum(len(b.commands) for b in runs)
    if args.update or os.environ.get("DOCS_UPDATE") == "1":
        for path, found in by_doc.items():
            count = update(path, [b for b in found if b in runs])
            if count:
                print(f"{path}: {count} outputs written from the build")
    if problems:
        print(f"{len(problems)} differences in {commands} commands of {len(runs)} blocks on {args.build}")
        return 1
    print(f"{commands} commands of {len(runs)} blocks print what the documents show on {args.build}"
          f" ({skipped} blocks for another build or not checked)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
