#!/usr/bin/env python3
"""Every relative link in the project's Markdown resolves.

    check_links.py ROOT

Checks README.md, ARCHITECTURE.md and docs/*.md under ROOT: each relative
link names a file or folder that exists, and a #fragment names a heading of
the target (GitHub's slugs). Prints one line per broken link; exit 1 if any.
Links into dist/ name what ./build makes, not the tree, so only their anchors
within the tree would be checkable: they are left alone.
"""
import os
import re
import sys

LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s{0,3}(```+|~~~+)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def documents(root):
    names = ["README.md", "ARCHITECTURE.md"]
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        names += sorted("docs/" + n for n in os.listdir(docs) if n.endswith(".md"))
    return [n for n in names if os.path.isfile(os.path.join(root, n))]


def prose_lines(text):
    """(line number, line) outside fenced and indented code blocks."""
    fence = None
    previous_blank = True
    in_indented = False
    for number, line in enumerate(text.splitlines(), 1):
        match = FENCE.match(line)
        if fence:
            if match and match.group(1)[0] == fence[0] and len(match.group(1)) >= len(fence):
                fence = None
            continue
        if match:
            fence = match.group(1)
            continue
        blank = not line.strip()
        indented = line.startswith("    ") or line.startswith("\t")
        # An indented block starts after a blank line and runs until a line
        # that is not indented (blank lines inside it belong to it).
        if indented and (previous_blank or in_indented):
            in_indented = True
            previous_blank = blank
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield number, line


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = CODE_SPAN.sub(lambda m: m.group(2), heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(text):
    seen = {}
    found = set()
    for _, line in prose_lines(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f"{base}-{count}")
    return found


def links(text):
    for number, line in prose_lines(text):
        line = CODE_SPAN.sub("", line)
        for match in LINK.finditer(line):
            yield number, match.group(1)
        match = REFERENCE.match(line)
        if match:
            yield number, match.group(1)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def problems(root, names):
    out = []
    cache = {}
    for name in names:
        source = os.path.join(root, name)
        text = read(source)
        for number, target in links(text):
            if not target or SCHEME.match(target) or target.startswith("//"):
                continue
            path, _, fragment = target.partition("#")
            where = f"{name}:{number}: {target}"
            if path:
                resolved = os.path.normpath(os.path.join(os.path.dirname(source), path))
                inside = os.path.relpath(resolved, root)
                if inside.split(os.sep)[0] == "dist":
                    continue
                if not os.path.exists(resolved):
                    out.append(f"{where}: no such file {inside}")
                    continue
            else:
                resolved = source
            if not fragment:
                continue
            if not resolved.endswith(".md") or not os.path.isfile(resolved):
                out.append(f"{where}: #{fragment} in a file that has no headings")
                continue
            if resolved not in cache:
                cache[resolved] = anchors(read(resolved))
            if fragment not in cache[resolved]:
                out.append(f"{where}: no heading #{fragment} in {os.path.relpath(resolved, root)}")
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    names = documents(root)
    found = problems(root, names)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} broken links")
        return 1
    print(f"every relative link resolves in {len(names)} documents")
    return 0


if __name__ == "__main__":
    sys.exit(main())
