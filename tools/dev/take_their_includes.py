#!/usr/bin/env python3
"""Resolves merge conflicts whose two sides hold only #include lines: both sides' includes,
moved to the new paths (relayer.py), once each, sorted as they were. Prints what is left."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import relayer  # noqa: E402

HUNK = re.compile(r'^<<<<<<< [^\n]*\n(.*?)^=======\n(.*?)^>>>>>>> [^\n]*\n', re.M | re.S)
INCLUDE = re.compile(r'^(\s*#\s*include\s+")([^"]+)(".*)$')


def only_includes(block):
    return all(l.startswith('#include') or not l.strip() for l in block.splitlines())


def moved(line):
    m = INCLUDE.match(line)
    return m.group(1) + relayer.new_include(m.group(2)) + m.group(3) if m else line


def union(ours, theirs):
    lines = []
    for line in theirs.splitlines() + ours.splitlines():
        line = moved(line)
        if line.strip() and line not in lines:
            lines.append(line)
    system = sorted(l for l in lines if '<' in l)
    local = sorted(l for l in lines if '<' not in l)
    out = system + ([''] if system and local else []) + local
    return '\n'.join(out) + '\n'


for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    out = HUNK.sub(lambda m: union(m.group(1), m.group(2))
                   if only_includes(m.group(1)) and only_includes(m.group(2)) else m.group(0), text)
    open(path, 'w', encoding='utf-8').write(out)
    left = len(HUNK.findall(out))
    if left:
        print(f'{path}: {left} conflicts left')
