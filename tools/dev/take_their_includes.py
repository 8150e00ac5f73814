#!/usr/bin/env python3
"""Resolves merge conflicts whose two sides hold only #include lines by taking the merged-in
side; relayer.py includes then moves those includes to the new paths. Prints what is left."""
import re
import sys

HUNK = re.compile(r'^<<<<<<< [^\n]*\n(.*?)^=======\n(.*?)^>>>>>>> [^\n]*\n', re.M | re.S)

def only_includes(block):
    return all(l.startswith('#include') or not l.strip() for l in block.splitlines())

for path in sys.argv[1:]:
    text = open(path, encoding='utf-8').read()
    out = HUNK.sub(lambda m: m.group(2) if only_includes(m.group(1)) and only_includes(m.group(2)) else m.group(0), text)
    open(path, 'w', encoding='utf-8').write(out)
    left = len(HUNK.findall(out))
    if left:
        print(f'{path}: {left} conflicts left')
