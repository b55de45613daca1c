#!/usr/bin/env python3
"""modhost.1 against the built modhost, and as man renders it.

    check_man_page.py options MAN MODHOST [RUNNER...]
    check_man_page.py renders MAN

options: every command that `modhost --help` lists has a section in MAN and
the reverse; every option of `modhost <command> --help` is an item of that
command's section and the reverse; the options of `modhost --help` are the
items of OPTIONS. One line per difference, naming the command and option.
renders: `man --warnings -l MAN` at 80 columns prints no warning.

    check_man_page.py examples MAN WORK [--file NAME=PATH]... [--rename OLD=NEW]... -- [RUNNER...] MODHOST

examples: every example of EXAMPLES runs, exit 0, in the folder WORK that
holds each --file under its NAME, `modhost` at its start being MODHOST
(through RUNNER); --rename gives a file the name the page says it has on
this build. A sweep.wav is made there when no --file names one.
"""
import math
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import wave

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def unroff(line):
    """A man source line as plain text."""
    line = re.sub(r"^\.(?:B|I|BR|BI|IR|RB|RI|IB)\s+", "", line)
    line = re.sub(r"\\f(?:[BIRP]|\[[A-Z]*\])", "", line)
    line = line.replace("\\-", "-").replace("\\&", "").replace('"', "")
    return line


def man_sections(man):
    """{command: set of options} for COMMANDS, and the set of OPTIONS."""
    commands, general = {}, set()
    section, current = None, None
    tag_next = False
    for line in man.splitlines():
        if line.startswith(".SH"):
            section = unroff(line[3:]).strip()
            current = None
            continue
        if line.startswith(".SS") and section == "COMMANDS":
            words = unroff(line[3:]).split()
            name = words[1] if len(words) > 1 and words[0] == "modhost" else words[0]
            current = commands.setdefault(name, set())
            continue
        if line.startswith((".TP", ".TQ")):
            tag_next = True
            continue
        if tag_next:
            tag_next = False
            options = set(OPTION.findall(unroff(line)))
            if section == "COMMANDS" and current is not None:
                current |= options
            elif section == "OPTIONS":
                general |= options
    return commands, general


def help_commands(text):
    """The commands `modhost --help` lists."""
    names, listing = [], False
    for line in text.splitlines():
        if line.strip() == "commands:":
            listing = True
        elif listing and not line.strip():
            listing = False
        elif listing:
            names.append(line.split()[0])
    return names


def help_options(text):
    """The options a command's help lists: the tag of each item line."""
    options = set()
    for line in text.splitlines():
        match = re.match(r"^ {2,4}(-\S.*?)(?: {2,}|$)", line)
        if match:
            options |= set(OPTION.findall(match.group(1)))
    return options


def general_options(text):
    """The options the top help names; the command list and usage line aside."""
    prose = [l for l in text.splitlines() if not l.startswith("usage:")]
    return set(OPTION.findall("\n".join(prose)))


def differences(man, top_help, command_helps):
    """One line per option or command in one and not the other.
    command_helps: {command: its --help text}."""
    out = []
    sections, general = man_sections(man)
    listed = help_commands(top_help)
    for name in listed:
        if name not in sections:
            out.append(f"modhost {name}: a command of `modhost --help`, no section in modhost.1")
    for name in sections:
        if name not in listed:
            out.append(f"modhost {name}: a section of modhost.1, not a command of `modhost --help`")
    for name in listed:
        if name not in sections or name not in command_helps:
            continue
        helped = help_options(command_helps[name])
        for option in sorted(helped - sections[name]):
            out.append(f"modhost {name} {option}: in `modhost {name} --help`, not in modhost.1")
        for option in sorted(sections[name] - helped):
            out.append(f"modhost {name} {option}: in modhost.1, not in `modhost {name} --help`")
    top = general_options(top_help)
    for option in sorted(top - general):
        out.append(f"modhost {option}: in `modhost --help`, not in modhost.1's OPTIONS")
    for option in sorted(general - top):
        out.append(f"modhost {option}: in modhost.1's OPTIONS, not in `modhost --help`")
    return out


def run_help(modhost, *words):
    result = subprocess.run(modhost + list(words) + ["--help"], capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(words) or 'modhost'} --help: exit {result.returncode}: {result.stderr.strip()}")
    return result.stdout.replace("\r\n", "\n")


def check_options(man_path, modhost):
    with open(man_path, encoding="utf-8") as f:
        man = f.read()
    top = run_help(modhost)
    helps = {name: run_help(modhost, name) for name in help_commands(top)}
    found = differences(man, top, helps)
    for line in found:
        print(line)
    if found:
        print(f"modhost.1 and the help texts differ in {len(found)} places")
        return 1
    print(f"modhost.1 names every option of {len(helps)} commands, and no other")
    return 0


def check_renders(man_path):
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    result = subprocess.run(["man", "--warnings", "-l", man_path], capture_output=True, text=True, env=env)
    if result.returncode != 0 or result.stderr.strip():
        print(result.stderr.strip() or f"man exited {result.returncode}")
        return 1
    print(f"man renders modhost.1 in {len(result.stdout.splitlines())} lines, no warnings")
    return 0


def examples(man):
    """The commands of EXAMPLES, each as typed: one per .EX block, its
    continued lines joined."""
    out, block, section = [], None, None
    for line in man.splitlines():
        if line.startswith(".SH"):
            section = unroff(line[3:]).strip()
        elif section != "EXAMPLES":
            continue
        elif line.startswith(".EX"):
            block = []
        elif line.startswith(".EE") and block is not None:
            text = "\n".join(block).replace("\\e\n", " ")
            out += [" ".join(command.split()) for command in text.split("\n") if command.strip()]
            block = None
        elif block is not None:
            block.append(line.replace("\\-", "-").replace("\\&", ""))
    return out


def write_sweep(path, rate=48000, seconds=0.25):
    """A short sine sweep at the rate the render runs at, for --in."""
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        count = int(rate * seconds)
        phase, frames = 0.0, bytearray()
        for i in range(count):
            phase += 2 * math.pi * (20 * (1000 ** (i / count))) / rate
            frames += struct.pack("<h", int(16000 * math.sin(phase)))
        f.writeframes(bytes(frames))


def check_examples(man_path, work, files, renames, modhost):
    with open(man_path, encoding="utf-8") as f:
        commands = examples(f.read())
    if not commands:
        print("modhost.1 shows no example")
        return 1
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, path in files:
        shutil.copy(path, os.path.join(work, name))
    if "sweep.wav" not in (name for name, _ in files):
        write_sweep(os.path.join(work, "sweep.wav"))
    failed = 0
    for command in commands:
        words = shlex.split(command)
        if words[0] != "modhost":
            print(f"{command}: an example starts with modhost")
            failed += 1
            continue
        words = [dict(renames).get(w, w) for w in words[1:]]
        result = subprocess.run(modhost + words, cwd=work, capture_output=True, text=True)
        if result.returncode != 0:
            print(f"{command}: exit {result.returncode}\n{result.stdout}{result.stderr}")
            failed += 1
    if failed:
        print(f"{failed} of {len(commands)} examples of modhost.1 fail on this build")
        return 1
    print(f"the {len(commands)} examples of modhost.1 run on this build")
    return 0


def pairs(words, flag):
    return [tuple(words[i + 1].split("=", 1)) for i, w in enumerate(words[:-1]) if w == flag]


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "options":
        return check_options(sys.argv[2], sys.argv[3:])
    if len(sys.argv) >= 6 and sys.argv[1] == "examples" and "--" in sys.argv:
        split = sys.argv.index("--")
        options = sys.argv[4:split]
        return check_examples(sys.argv[2], sys.argv[3], pairs(options, "--file"), pairs(options, "--rename"),
                              sys.argv[split + 1:])
    if len(sys.argv) == 3 and sys.argv[1] == "renders":
        return check_renders(sys.argv[2])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
