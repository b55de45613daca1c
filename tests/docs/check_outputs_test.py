#!/usr/bin/env python3
"""The output checker on small documents whose commands are shell builtins."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_outputs  # noqa: E402


def block(marker, *lines):
    return f"Text.\n\n<!-- output: {marker} -->\n\n" + "".join(f"    {line}\n" for line in lines) + "\nMore text.\n"


# name, document, the problems expected (substrings, in order; none = clean)
CASES = [
    ("output as shown", block("linux", "$ echo one; echo two", "one", "two"), []),
    ("trailing spaces do not count", block("linux", "$ printf 'a  \\n'", "a"), []),
    ("a line differs", block("linux", "$ echo one", "uno"), ["doc.md:5: $ echo one", "-uno", "+one"]),
    ("a line more than shown", block("linux", "$ echo a; echo b", "a"), ["+b"]),
    ("standard error as a terminal shows it", block("linux", "$ echo out; echo err >&2", "out", "err"), []),
    ("$? is the status before", block("linux", "$ (exit 3)", "$ echo $?", "3"), []),
    ("each command checked", block("linux", "$ echo a", "a", "$ echo b", "c"), ["doc.md:7: $ echo b"]),
    ("an elision stands for lines", block("linux", "$ seq 5", "1", "...", "4", "5"), []),
    ("an elision of no lines", block("linux", "$ seq 2", "1", "...", "2"), []),
    ("an elision at the end", block("linux", "$ seq 5", "1", "2", "..."), []),
    ("a line between elisions must be there", block("linux", "$ seq 5", "1", "...", "9", "...", "5"), ["doc.md:5"]),
    ("lines between elisions in order", block("linux", "$ seq 5", "1", "...", "4", "...", "3", "...", "5"),
     ["doc.md:5"]),
    ("the end after an elision must be the end", block("linux", "$ seq 5", "1", "...", "4"), ["doc.md:5"]),
    ("'...' inside a line is text", block("linux", "$ echo '... 7 calls'", "... 8 calls"), ["doc.md:5"]),
    ("addresses vary", block("linux; varies: addresses", "$ echo 'at 0x5773FCD8'", "at 0x0000ABCD"), []),
    ("an address is eight digits", block("linux; varies: addresses", "$ echo 'at 0x284E'", "at 0x284F"),
     ["doc.md:5"]),
    ("addresses stay put without varies", block("linux", "$ echo 'at 0x5773FCD8'", "at 0x0000ABCD"), ["doc.md:5"]),
    ("times vary", block("linux; varies: times", """$ echo '"seconds": 0.0004, time="1e-05"'""",
                         '"seconds": 0.9, time="2"'), []),
    ("the rest of the line does not vary", block("linux; varies: times", """$ echo '"seconds": 1, "x": 2'""",
                                                 '"seconds": 1, "x": 3'), ["doc.md:5"]),
    ("no such variation", block("linux; varies: colours", "$ true"), ["doc.md:3: varies: 'colours' is none of"]),
    ("no such setting", block("linux; after: true", "$ true"), ["'after: true' is neither"]),
    ("before prepares the folder", block("linux; before: echo hi > f.txt", "$ cat f.txt", "hi"), []),
    ("a failing before", block("linux; before: false", "$ true"), ["doc.md:3: before: false: exit 1"]),
    ("another build's block is not run", block("win32", "$ echo a", "b"), []),
    ("not checked, with its reason", block("not checked: needs the demo", "$ echo a", "b"), []),
    ("not checked, without a reason", block("not checked", "$ echo a"), ["says why"]),
    ("a shown command needs a comment", "Text:\n\n    $ echo a\n    a\n", ["doc.md:3: a shown command without"]),
    ("a comment needs a command", "<!-- output: linux -->\n\n    plain code\n", ["no indented block with a `$` line"]),
    ("a continued list item is no code", "- item\n    $ echo a\n", []),
    ("the folder holds docs/ and the tree", block("linux", "$ ls -d docs placed", "docs", "placed"), []),
]


def check(text, build="linux"):
    with tempfile.TemporaryDirectory() as work:
        tree = os.path.join(work, "tree")
        os.makedirs(os.path.join(tree, "placed"))
        found, problems = check_outputs.blocks_of("doc.md", text)
        for b in found:
            problems += [f"{b.where()}: {p}" for p in b.problems]
            if not b.problems and b.build == build:
                problems += check_outputs.run_block(b, tree, os.path.join(work, f"block{b.line}"))
        return problems, found


class OutputCases(unittest.TestCase):
    def test_cases(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                problems, _ = check(text)
                self.assertEqual(len(problems), 1 if expected else 0, problems)
                for part in expected:
                    self.assertIn(part, problems[0])

    def test_update_writes_what_was_printed_and_leaves_elisions(self):
        text = (block("linux", "$ echo new; echo lines", "old", "$ echo same", "same")
                + block("linux", "$ seq 3", "0", "...") + block("linux; varies: addresses", "$ echo 0x12345678",
                                                               "0xAAAAAAAA"))
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "doc.md")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            _, found = check(text)
            self.assertEqual(check_outputs.update(path, found), 1)
            with open(path, encoding="utf-8") as f:
                updated = f.read()
        self.assertEqual(updated, text.replace("    old\n", "    new\n    lines\n"))


if __name__ == "__main__":
    unittest.main()
