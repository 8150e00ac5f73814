#!/bin/sh
# Draw the interface art into assets/art/ui/. Shapes are white (or nearly)
# so the game can tint them with the theme colours; icons come from Twemoji.
# Needs ImageMagick, rsvg-convert and, for the letter icon, Pango with the
# bundled Vazirmatn (found through a private fontconfig file).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
out="$repo/assets/art/ui"
svg="$repo/assets/art/twemoji"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

cat > "$tmp/fonts.conf" <<EOF
<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>
<include ignore_missing="yes">/etc/fonts/fonts.conf</include>
<dir>$repo/assets/fonts</dir><cachedir>$tmp/cache</cachedir></fontconfig>
EOF
export FONTCONFIG_FILE="$tmp/fonts.conf"

# Rounded shape with a soft bottom shade: a darker copy of the shape a few
# pixels lower, under the white face. W H RADIUS SHADE OUT
shape() {
    w=$1; h=$2; r=$3; s=$4; o=$5
    convert -size "${w}x${h}" xc:none \
        -fill '#00000026' -draw "roundrectangle 2,$((s + 2)) $((w - 3)),$((h - 1)) $r,$r" -blur 0x2 \
        -fill '#D9D9E3' -draw "roundrectangle 2,$s $((w - 3)),$((h - 2)) $r,$r" \
        -fill '#FFFFFF' -draw "roundrectangle 2,2 $((w - 3)),$((h - s - 2)) $r,$r" \
        "$o"
}

# Letter tile (160) and its selected/hinted states come from tinting this.
shape 160 160 30 10 "$out/tile.png"
# 9-slice panel: corners of 48, the middle stretches.
shape 144 144 48 8 "$out/panel.png"
# Pill button, 9-slice with 90-unit caps (play button is 720 x 180).
shape 360 180 84 12 "$out/button_pill.png"
# Round button background (150).
convert -size 150x150 xc:none \
    -fill '#00000026' -draw "circle 75,81 75,147" -blur 0x2 \
    -fill '#D9D9E3' -draw "circle 75,79 75,146" \
    -fill '#FFFFFF' -draw "circle 75,72 75,140" "$out/button_round.png"
# Small badge for hint stock counts.
convert -size 64x64 xc:none -fill '#FFFFFF' -draw "circle 32,32 32,2" "$out/badge.png"
# Dim layer behind popups is drawn by the game; a soft card shadow helps.
convert -size 160x160 xc:none -fill '#00000040' -draw "roundrectangle 24,24 135,135 40,40" \
    -blur 0x12 "$out/card_shadow.png"

icon() {  # STEM SIZE NAME
    rsvg-convert -w "$2" -h "$2" "$svg/$1.svg" -o "$out/$3.png"
}
icon 1fa99 96 coin
icon 1fa99 48 coin_small
icon 1f50d 96 hint_tile
icon 1f500 96 hint_shuffle
icon 1f381 256 gift_box
icon 2b50 128 star
icon 2699 96 gear
icon 1f4da 96 extra_words
icon 1f50a 96 sound_on
icon 1f507 96 sound_off
icon 1f3b5 96 music
icon 1f3a8 96 themes
icon 1f4cb 96 level_list
icon 1f4b0 96 free_coins
icon 1f310 96 language
icon 1f512 96 lock
icon 2714 96 check
icon 1f3ac 96 video
icon 1f4e4 96 share
icon 1f3c6 128 trophy
icon 1f4a1 96 idea
icon 1f3e0 96 home
# A white check for the solved levels, tinted like the other white marks.
sed 's/#31373D/#FFFFFF/' "$svg/2714.svg" > "$tmp/check_white.svg"
rsvg-convert -w 96 -h 96 "$tmp/check_white.svg" -o "$out/check_white.png"

# Letter hint: a small tile with a letter on it, the way the hint writes a
# word's first letter on the picture. Beh reads as a letter at a glance;
# a lone alef looks like a bar.
convert -size 96x96 xc:none \
    -fill '#E8743B' -draw "roundrectangle 6,6 89,89 20,20" \
    \( -background none "pango:<span font=\"Vazirmatn Bold 52\" foreground=\"#FFFFFF\">ب</span>" -trim +repage \) \
    -gravity center -geometry +0-4 -composite "$out/hint_letter.png"

# Back arrow: in a right-to-left interface it stands at the right and
# points right. White, to be tinted.
convert -size 96x96 xc:none -stroke '#FFFFFF' -strokewidth 14 -fill none \
    -draw "stroke-linecap round stroke-linejoin round polyline 36,20 66,48 36,76" "$out/back_arrow.png"
# Close cross and play triangle, also white.
convert -size 96x96 xc:none -stroke '#FFFFFF' -strokewidth 14 \
    -draw "stroke-linecap round line 26,26 70,70" -draw "stroke-linecap round line 70,26 26,70" "$out/close.png"
convert -size 96x96 xc:none -fill '#FFFFFF' -stroke '#FFFFFF' -strokewidth 8 \
    -draw "stroke-linejoin round polygon 30,18 78,48 30,78" "$out/play.png"

ls "$out"
