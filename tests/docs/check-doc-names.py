#!/usr/bin/env python3
"""Checks that the files, folders and functions a guide names still exist.

usage: check-doc-names.py SOURCE_DIR GUIDE...

In a guide's inline code (not its fenced blocks), `path` names a file or a folder of the tree
(relative to SOURCE_DIR; a bare file name may lie anywhere in it; * and ? match as in a shell), and
`path: Name, Other::Name` names functions or classes that must stand in that file as whole words.
Commands, options, build outputs and home paths are left alone. Prints every name that is gone and
exits 1 when there is any.
"""
import glob
import os
import re
import sys

# Inline code that is a path: it has a slash, or ends in one of the tree's own kinds of file.
SOURCE_SUFFIXES = ('.cpp', '.h', '.sh', '.py', '.txt', '.md', '.def', '.rc', '.nsi', '.cmake',
                   '.scd', '.in', '.supp', '.xml', '.inc')
NOT_IN_THE_TREE = ('build', 'dist/', '~', '/', '$', '.', 'http:', 'https:', 'C:', 'c:')


def inline_code(text):
    """The inline code spans of a Markdown text, outside fenced blocks; a span may run over a line
    break, which counts as a blank, as Markdown has it."""
    outside = re.sub(r'^```.*?^```', '', text, flags=re.S | re.M)
    return [' '.join(span.split()) for span in re.findall(r'`([^`]+)`', outside)]


def looks_like_path(span):
    if any(c in span for c in ' <>{}=|"\'') or span.startswith(NOT_IN_THE_TREE):
        return False
    return '/' in span or span.endswith(SOURCE_SUFFIXES)


def tracked_names(root):
    names = set()
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(('.', 'build'))]
        names.update(files)
    return names


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    root = sys.argv[1]
    basenames = tracked_names(root)
    gone = []
    checked = 0
    for guide in sys.argv[2:]:
        with open(guide, encoding='utf-8') as f:
            text = f.read()
        here = os.path.relpath(guide, root)
        for span in inline_code(text):
            path, _, names = span.partition(': ')
            if not looks_like_path(path) or (names and not re.fullmatch(r'[\w:~]+(, [\w:~]+)*', names)):
                continue
            checked += 1
            full = os.path.join(root, path.rstrip('/'))
            if '*' in path or '?' in path:
                found = glob.glob(full)
            elif '/' not in path:
                found = [full] if os.path.exists(full) or path in basenames else []
            else:
                found = [full] if os.path.exists(full) else []
            if not found:
                gone.append(f'{here}: `{path}` is no longer in the tree')
                continue
            if not names:
                continue
            if not os.path.isfile(found[0]):
                gone.append(f'{here}: `{path}` is a folder, so it names no function')
                continue
            with open(found[0], encoding='utf-8', errors='replace') as f:
                source = f.read()
            for name in names.split(', '):
                if not re.search(r'(?<![\w:])' + re.escape(name) + r'(?![\w])', source):
                    gone.append(f'{here}: `{name}` is no longer in {path}')
    for line in gone:
        print(line)
    if checked == 0:
        print('no names found in ' + ', '.join(sys.argv[2:]))
        return 1
    return 1 if gone else 0


if __name__ == '__main__':
    sys.exit(main())
