#!/usr/bin/env python3
"""Checks that the links between the guides lead somewhere.

usage: check-doc-links.py GUIDE...

Every relative Markdown link `[text](path#heading)` in the guides (outside fenced blocks) must name
a file that exists, and a heading of it where it names one (a heading's anchor as GitHub makes it:
lower case, punctuation dropped, blanks as hyphens). Links with a scheme (https:) are left alone.
Prints every link that leads nowhere and exits 1 when there is any.
"""
import os
import re
import sys


def without_fences(text):
    return re.sub(r'^```.*?^```', '', text, flags=re.S | re.M)


def anchor(heading):
    return re.sub(r'[^\w\- ]', '', heading.strip().lower()).replace(' ', '-')


def anchors(path):
    with open(path, encoding='utf-8') as f:
        return {anchor(h) for h in re.findall(r'^#+\s+(.*)$', without_fences(f.read()), flags=re.M)}


def main():
    broken = []
    for guide in sys.argv[1:]:
        with open(guide, encoding='utf-8') as f:
            text = without_fences(f.read())
        for target in re.findall(r'\]\(([^)\s]+)\)', text):
            if re.match(r'[a-z][a-z0-9+.-]*:', target):
                continue
            path, _, heading = target.partition('#')
            full = os.path.normpath(os.path.join(os.path.dirname(guide), path)) if path else guide
            name = os.path.basename(guide)
            if not os.path.exists(full):
                broken.append(f'{name}: ({target}) leads to no file')
            elif heading and full.endswith('.md') and heading not in anchors(full):
                broken.append(f'{name}: ({target}) leads to no heading of {os.path.basename(full)}')
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
