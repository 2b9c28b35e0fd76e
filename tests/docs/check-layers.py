#!/usr/bin/env python3
"""Checks the include rules of docs/architecture.md, "The layers".

usage: check-layers.py SOURCE_DIR

- The system's folders include only the platform's headers (platform/win32.h and the framework's),
  res/resource.h, their own headers and those of the folders below them: image/ and settings/
  over the platform, saver/ over both, app/ over the saver. None of them tests _WIN32.
- In the Linux subset, GDI does not include USER's internal headers and USER does not include
  GDI's: they meet through platform/posix/gdi_window_dc.h.
Prints every include that breaks a rule and exits 1 when there is any.
"""
import glob
import os
import re
import sys

PLATFORM = {'platform/win32.h', 'res/resource.h'}
BELOW = {'image': set(), 'settings': set(), 'saver': {'image', 'settings'},
         'app': {'saver', 'settings', 'image'}}
USER_INTERNAL = {'user_internal.h', 'user_state.h', 'user_dialog.h'}
GDI_INTERNAL = {'gdi_internal.h', 'gdi_damage.h', 'gdi_rows.h'}


def includes(path):
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if m:
                yield number, m.group(1)


def main():
    root = sys.argv[1]
    broken = []
    for folder, below in BELOW.items():
        for path in sorted(glob.glob(os.path.join(root, folder, '*.[ch]*'))):
            here = os.path.relpath(path, root)
            with open(path, encoding='utf-8') as f:
                if '_WIN32' in f.read():
                    broken.append(f'{here}: tests _WIN32, which only platform/ may')
            for number, name in includes(path):
                target = os.path.normpath(os.path.join(folder, name))
                top = target.split(os.sep)[0]
                allowed = (target in PLATFORM or target.startswith('platform/framework/')
                           or top == folder or top in below)
                if not allowed:
                    broken.append(f'{here}:{number}: includes {name}, outside its layer')
    posix = os.path.join(root, 'platform', 'posix')
    for path in sorted(glob.glob(os.path.join(posix, '*.cpp')) + glob.glob(os.path.join(posix, '*.h'))):
        base = os.path.basename(path)
        forbidden = USER_INTERNAL if base.startswith('gdi') else GDI_INTERNAL if base.startswith('user') else set()
        for number, name in includes(path):
            if name in forbidden:
                broken.append(f'platform/posix/{base}:{number}: includes {name}; GDI and USER meet '
                              'through gdi_window_dc.h')
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == '__main__':
    sys.exit(main())
