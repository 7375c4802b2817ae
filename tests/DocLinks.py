#!/usr/bin/env python3
"""Holds the relative links of the tree's Markdown documents to what is there.

Every relative link of a tracked .md file must name a file or folder of the tree, and a link with a
fragment (#section) a heading of the document it names, as GitHub makes a heading's anchor.
Addresses with a scheme (https:, mailto:) are not followed. Prints every broken link and exits
non-zero when there is one.
  DocLinks.py ROOT
"""
import os
import re
import subprocess
import sys

LINK = re.compile(r'(?<!!)\[[^\]]*\]\(([^)\s]+)\)')
FENCE = re.compile(r'^(```|~~~)')
HEADING = re.compile(r'^(#{1,6})\s+(.*?)\s*#*\s*$')


def anchor(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r'`([^`]*)`', r'\1', heading).strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def prose_lines(path):
    """The lines of a document outside its fenced code blocks, with their numbers."""
    fenced = False
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line.lstrip()):
                fenced = not fenced
                continue
            if not fenced:
                yield number, line


def anchors_of(path):
    seen = {}
    found = set()
    for _, line in prose_lines(path):
        m = HEADING.match(line)
        if not m:
            continue
        base = anchor(m.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        found.add(base if count == 0 else f'{base}-{count}')
    return found


def broken_links(root, documents):
    problems = []
    for doc in documents:
        path = os.path.join(root, doc)
        for number, line in prose_lines(path):
            for target in LINK.findall(re.sub(r'`[^`]*`', '', line)):
                if re.match(r'^[a-z][a-z0-9+.-]*:', target):
                    continue
                file_part, _, fragment = target.partition('#')
                resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                if not os.path.exists(resolved):
                    problems.append(f'{doc}:{number}: {target}: no such file')
                    continue
                if fragment and resolved.endswith('.md') and fragment not in anchors_of(resolved):
                    problems.append(f'{doc}:{number}: {target}: no heading with that anchor')
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else '.'
    listed = subprocess.run(['git', 'ls-files', '-co', '--exclude-standard', '--', '*.md'], cwd=root,
                            capture_output=True, text=True, check=True).stdout.split()
    documents = [d for d in listed if os.path.isfile(os.path.join(root, d)) and 'node_modules/' not in d]
    problems = broken_links(root, documents)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
