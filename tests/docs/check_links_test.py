#!/usr/bin/env python3
"""The link checker on small trees: each case a README and the files beside it."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_links  # noqa: E402

TARGET = "# Guide\n\n## Sound files: libsndfile on both builds\n\n## Setup\n\n## Setup\n\n```\n# not a heading\n```\n"

# name, README.md, the problems expected (substrings, in order; none = clean)
CASES = [
    ("file exists", "[g](docs/guide.md)", []),
    ("missing file", "[g](docs/gone.md)", ["no such file docs/gone.md"]),
    ("folder", "[d](docs/)", []),
    ("anchor with punctuation", "[s](docs/guide.md#sound-files-libsndfile-on-both-builds)", []),
    ("missing anchor", "[s](docs/guide.md#sound-files)", ["no heading #sound-files in docs/guide.md"]),
    ("second heading of a name", "[s](docs/guide.md#setup-1)", []),
    ("third heading of a name", "[s](docs/guide.md#setup-2)", ["no heading #setup-2"]),
    ("a # line in a code block is no heading", "[s](docs/guide.md#not-a-heading)", ["no heading #not-a-heading"]),
    ("own anchor", "# Top\n\n[t](#top)", []),
    ("own anchor missing", "# Top\n\n[t](#bottom)", ["no heading #bottom in README.md"]),
    ("anchor into a file without headings", "[p](docs/picture.svg#x)", ["has no headings"]),
    ("image", "![curves](docs/picture.svg)", []),
    ("missing image", "![curves](docs/gone.svg)", ["no such file docs/gone.svg"]),
    ("reference definition", "[g][1]\n\n[1]: docs/gone.md", ["no such file docs/gone.md"]),
    ("absolute URLs are not followed", "[w](https://example.org/x) [m](mailto:a@b.c)", []),
    ("dist is made by the build", "[demo](dist/demo/index.html)", []),
    ("fenced code is not prose", "```\n[g](docs/gone.md)\n```", []),
    ("indented code is not prose", "Text\n\n    [g](docs/gone.md)\n", []),
    ("code span is not a link", "`[g](docs/gone.md)`", []),
    ("line numbers", "a\n\nb [g](docs/gone.md)", ["README.md:3: docs/gone.md"]),
]


class LinkCases(unittest.TestCase):
    def test_cases(self):
        for name, readme, expected in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                os.makedirs(os.path.join(root, "docs"))
                for path, text in (("README.md", readme), ("docs/guide.md", TARGET),
                                   ("docs/picture.svg", "<svg/>")):
                    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                        f.write(text)
                found = check_links.problems(root, ["README.md"])
                self.assertEqual(len(found), len(expected), found)
                for line, part in zip(found, expected):
                    self.assertIn(part, line)

    def test_links_from_docs_resolve_from_docs(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs"))
            for path, text in (("README.md", "# Read me\n"),
                               ("docs/a.md", "[up](../README.md#read-me) [b](b.md) [c](c.md)\n"),
                               ("docs/b.md", "")):
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            self.assertEqual(check_links.documents(root), ["README.md", "docs/a.md", "docs/b.md"])
            found = check_links.problems(root, check_links.documents(root))
            self.assertEqual(len(found), 1, found)
            self.assertIn("docs/a.md:1: c.md: no such file docs/c.md", found[0])


if __name__ == "__main__":
    unittest.main()
