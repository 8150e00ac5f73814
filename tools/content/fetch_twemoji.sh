#!/bin/sh
# Copy the Twemoji SVGs that the level descriptions name (or the ones given
# on the command line) into assets/art/twemoji/. The npm package is unpacked
# in a temporary folder; nothing from it stays in the repo but the SVGs used.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
dest="$repo/assets/art/twemoji"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

(cd "$tmp" && npm init -y >/dev/null && npm install --no-audit --no-fund --silent @twemoji/svg@15.0.0)
src="$tmp/node_modules/@twemoji/svg"

if [ "$#" -gt 0 ]; then
    stems="$*"
else
    # Level descriptions (built-in and per-language downloads) name one emoji a line by its
    # file stem; the downloads' vocabulary names it by the emoji itself, first on each line.
    stems=$( (find "$here/levels" -path "$here/levels/downloads" -prune -o -name '*.txt' -print;
              find "$here/levels/downloads" -mindepth 2 -name '*.txt'; echo "$here/ui_emoji.txt") |
            xargs cat 2>/dev/null | grep -v '^#' | awk 'NF {print $1}' | sort -u)
fi
mkdir -p "$dest"
for s in $stems; do
    if [ -f "$src/$s.svg" ]; then
        cp "$src/$s.svg" "$dest/$s.svg"
    else
        echo "no Twemoji named $s" >&2
        exit 1
    fi
done
echo "copied $(echo "$stems" | wc -w) SVGs to $dest"
