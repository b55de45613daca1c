#!/usr/bin/env python3
"""The man page check on a small page and help texts of a made-up modhost."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_man_page  # noqa: E402

TOP = """usage: modhost <command> [options]

commands:
  info LIB      the description
  render LIB    runs the module offline

modhost <command> --help tells more; modhost --version names this build.
"""

HELPS = {
    "info": "usage: modhost info LIB [--json]\n\n  --json   as JSON\n",
    "render": """usage: modhost render LIB -o OUT.wav [options]

Prose naming --json does not make it an option of render.

  -o OUT.wav           where it goes
  --pin NAME=VALUE     an input by its name: a number,
  --pin NAME=FILE.wav  or a sound file
  --rate R             sample rate in Hz, 1 to 768000 (default: that of
                       --in, else 48000)
""",
}

MAN = r""".TH MODHOST 1
.SH COMMANDS
.SS modhost info \fILIB\fP [\fB\-\-json\fP]
.TP
.B \-\-json
As JSON; not \fB\-\-rate\fP.
.SS modhost render \fILIB\fP
.TP
.BI \-o " OUT.wav"
Where it goes.
.TP
.BI \-\-pin " NAME" = VALUE
.TQ
.BI \-\-pin " NAME" = FILE.wav
An input.
.TP
.BI \-\-rate " R"
The rate.
.RS
.TP
.B stream
a nested item without an option
.RE
.SH OPTIONS
.TP
.B \-\-help
Help; \fB\-h\fP is the same.
.TP
.B \-\-version
The build.
"""

# name, (old, new) edits of the page, the differences expected
CASES = [
    ("page and help agree", [], []),
    ("option missing from the page", [(".BI \\-\\-rate \" R\"", ".BI \\-\\-speed \" R\"")],
     ["modhost render --rate: in `modhost render --help`, not in modhost.1",
      "modhost render --speed: in modhost.1, not in `modhost render --help`"]),
    ("short option missing", [(".BI \\-o \" OUT.wav\"\n", ".BI \\-\\-out \" OUT.wav\"\n")],
     ["modhost render -o: in `modhost render --help`, not in modhost.1",
      "modhost render --out: in modhost.1, not in `modhost render --help`"]),
    ("option under the wrong command", [(".B \\-\\-json\n", ".B \\-\\-json\n.TQ\n.B \\-\\-seed\n")],
     ["modhost info --seed: in modhost.1, not in `modhost info --help`"]),
    ("command missing from the page", [(".SS modhost render", ".SS modhost draw")],
     ["modhost render: a command of `modhost --help`, no section in modhost.1",
      "modhost draw: a section of modhost.1, not a command of `modhost --help`"]),
    ("general option missing", [(".B \\-\\-version\n", ".B \\-\\-ver\n")],
     ["modhost --version: in `modhost --help`, not in modhost.1's OPTIONS",
      "modhost --ver: in modhost.1's OPTIONS, not in `modhost --help`"]),
]


class ManPageCases(unittest.TestCase):
    def test_cases(self):
        for name, edits, expected in CASES:
            with self.subTest(name):
                man = MAN
                for old, new in edits:
                    self.assertIn(old, man)
                    man = man.replace(old, new)
                self.assertEqual(check_man_page.differences(man, TOP, HELPS), expected)

    def test_an_option_only_in_the_help_fails(self):
        helps = dict(HELPS, info=HELPS["info"] + "  -q, --summary  one line\n")
        self.assertEqual(check_man_page.differences(MAN, TOP, helps), [
            "modhost info --summary: in `modhost info --help`, not in modhost.1",
            "modhost info -q: in `modhost info --help`, not in modhost.1"])


EXAMPLES = r""".SH EXAMPLES
Prose naming modhost validate is no example.
.PP
.RS
.EX
modhost render A.so \-\-in sweep.wav \e
    \-o out.wav
modhost info A.so
.EE
.RE
.SH SEE ALSO
.EX
modhost curve B.so
.EE
"""


class Examples(unittest.TestCase):
    def test_each_line_of_an_example_block_is_a_command_its_continuations_joined(self):
        self.assertEqual(check_man_page.examples(EXAMPLES),
                         ["modhost render A.so --in sweep.wav -o out.wav", "modhost info A.so"])

    def test_an_example_that_fails_on_the_build_is_named(self):
        page = EXAMPLES.replace("modhost info A.so", "modhost info A.so \\-\\-json")
        with tempfile.TemporaryDirectory() as work:
            man = os.path.join(work, "modhost.1")
            with open(man, "w", encoding="utf-8") as f:
                f.write(page)
            # A stand-in modhost that takes no --json.
            fake = ["sh", "-c", 'for a; do [ "$a" = --json ] && exit 2; done; exit 0', "modhost"]
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = check_man_page.check_examples(man, os.path.join(work, "run"), [], [("A.so", "A.sep")], fake)
        self.assertEqual(status, 1)
        self.assertIn("modhost info A.so --json: exit 2", out.getvalue())
        self.assertIn("1 of 2 examples", out.getvalue())


if __name__ == "__main__":
    unittest.main()
