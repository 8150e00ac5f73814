#!/bin/sh
# Draws the game's application icon (a falling letter tile over a standing one, on the
# saffron theme's colours) into packaging/icons/ at the sizes desktops ask for.
# Needs rsvg-convert; the letters are set in the bundled Vazirmatn through a private
# fontconfig file, as in make_ui_art.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out="$repo/packaging/icons"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

cat > "$tmp/fonts.conf" <<CONF
<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>
<dir>$repo/assets/fonts</dir><cachedir>$tmp/cache</cachedir></fontconfig>
CONF
export FONTCONFIG_FILE="$tmp/fonts.conf"

# A tile as the board draws it: white face, a darker shade showing below it.
# X Y SIZE LETTER FONT-SIZE
tile() {
    r=$(($3 * 19 / 100)); s=$(($3 / 16))
    cat <<TILE
  <rect x="$1" y="$(($2 + s))" width="$3" height="$3" rx="$r" fill="#000000" fill-opacity="0.18"/>
  <rect x="$1" y="$2" width="$3" height="$3" rx="$r" fill="#D9D9E3"/>
  <rect x="$1" y="$2" width="$3" height="$(($3 - s))" rx="$r" fill="#FFFFFF"/>
  <text x="$(($1 + $3 / 2))" y="$(($2 + $3 * 62 / 100))" font-family="Vazirmatn" font-weight="bold"
        font-size="$5" fill="#3A2E5C" text-anchor="middle">$4</text>
TILE
}

{
    cat <<HEAD
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <defs>
    <linearGradient id="sky" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#FFC766"/>
      <stop offset="1" stop-color="#E8743B"/>
    </linearGradient>
  </defs>
  <rect x="16" y="16" width="480" height="480" rx="104" fill="url(#sky)"/>
  <g stroke="#FFF6E5" stroke-width="14" stroke-linecap="round" stroke-opacity="0.85">
    <line x1="334" y1="44" x2="334" y2="92"/>
    <line x1="386" y1="30" x2="386" y2="92"/>
    <line x1="438" y1="44" x2="438" y2="92"/>
  </g>
HEAD
    tile 304 96 164 "ف" 120
    tile 64 220 248 "گ" 184
    echo "</svg>"
} > "$tmp/icon.svg"

for size in 48 64 128 256 512; do
    rsvg-convert -w "$size" -h "$size" "$tmp/icon.svg" -o "$out/glyphfall-$size.png"
done
