#!/usr/bin/env bash
# Makes the game's sound clips with sox, from nothing but synthesised tones, into
# assets/sounds/: effects as 44.1 kHz mono 16-bit WAV (the mixer's rate, so nothing is
# resampled at start), the music as Ogg Vorbis (oggenc, from vorbis-tools). Run again after
# changing a recipe; the output is committed, so a build never needs sox or oggenc.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=assets/sounds
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fmt=(-r 44100 -c 1 -b 16)
tone() { # name seconds synth-args... : one clip of one voice
  local name=$1 len=$2; shift 2
  sox -n "${fmt[@]}" "$tmp/$name.wav" synth "$len" "$@"
}
chord() { # name seconds freq... : plucked notes sounding together
  local name=$1 len=$2; shift 2
  local args=()
  for f in "$@"; do args+=(pluck "$f"); done
  sox -n -r 44100 -b 16 -c $# "$tmp/$name.wav" synth "$len" "${args[@]}"
  sox "$tmp/$name.wav" "${fmt[@]}" "$tmp/$name-m.wav" remix -
  mv "$tmp/$name-m.wav" "$tmp/$name.wav"
}
finish() { # name effects... : shape and level into the assets
  local name=$1; shift
  sox "$tmp/$name.wav" "${fmt[@]}" "$out/$name.wav" "$@" norm -3
}
finish_ogg() { # name effects... : the same, compressed
  local name=$1; shift
  sox "$tmp/$name.wav" "${fmt[@]}" "$tmp/$name-final.wav" "$@" norm -3
  oggenc --quiet -q 4 -o "$out/$name.ogg" "$tmp/$name-final.wav"
}

# Interface
tone btn-click 0.05 sine 1400 ; finish btn-click fade q 0.002 -0 0.04 gain -4
tone tile-selected 0.09 pluck 880 ; finish tile-selected fade q 0.002 -0 0.06
tone tile-deselected 0.09 pluck 587.3 ; finish tile-deselected fade q 0.002 -0 0.06 gain -2

# Words
tone c1 0.12 pluck 523.3 ; tone c2 0.12 pluck 659.3 ; tone c3 0.28 pluck 784
sox "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/c3.wav" "$tmp/word_correct.wav"
finish word_correct fade q 0.002 -0 0.15

tone a1 0.1 pluck 523.3 ; tone a2 0.2 pluck 523.3
sox "$tmp/a1.wav" "$tmp/a2.wav" "$tmp/word_already_found.wav"
finish word_already_found fade q 0.002 -0 0.1 lowpass 2500 gain -3

tone e1 0.08 pluck 1318.5 ; tone e2 0.08 pluck 1568 ; tone e3 0.25 pluck 2093
sox "$tmp/e1.wav" "$tmp/e2.wav" "$tmp/e3.wav" "$tmp/word_extra.wav"
finish word_extra fade q 0.002 -0 0.15

tone word_invalid 0.3 square 220-140 ; finish word_invalid lowpass 900 fade q 0.005 -0 0.12 gain -6

# Hints and coins
tone hint_used 0.35 sine 500-1400 ; finish hint_used fade q 0.01 -0 0.15 tremolo 18 40
tone coin 0.14 triangle 1568 ; finish coin fade q 0.002 -0 0.1
for i in 1 2 3 4 5; do tone p$i 0.07 triangle $((1400 + i * 120)); done
tone p6 0.2 triangle 2100
sox "$tmp"/p{1,2,3,4,5,6}.wav "$tmp/coins-awarded.wav"
finish coins-awarded fade q 0.002 -0 0.12

# Level complete
tone w1 0.13 pluck 523.3 ; tone w2 0.13 pluck 659.3 ; tone w3 0.13 pluck 784
chord w4 0.9 1046.5 784 659.3
sox "$tmp"/w{1,2,3,4}.wav "$tmp/win.wav"
finish win fade q 0.002 -0 0.4 reverb 30

# Music: eight bars of soft plucked arpeggios over I-vi-IV-V in C, 8 s, looping cleanly
# (each bar decays to silence before the next begins).
bars=("261.6 329.6 392 523.3" "220 261.6 329.6 440" "174.6 220 261.6 349.2" "196 246.9 293.7 392")
n=0
for bar in "${bars[@]}" "${bars[@]}"; do
  read -r a b c d <<<"$bar"
  for f in $a $b $c $d; do
    n=$((n + 1))
    tone m$n 0.25 pluck "$f"
  done
done
parts=()
for i in $(seq 1 $n); do parts+=("$tmp/m$i.wav"); done
sox "${parts[@]}" "$tmp/arp.wav"
# A quiet bass note under each bar.
for i in 0 1 2 3; do
  read -r a _ <<<"${bars[$i]}"
  low=$(awk -v f="$a" 'BEGIN { printf "%.1f", f / 2 }')
  tone b$i 1 sine "$low"
  sox "$tmp/b$i.wav" "$tmp/bf$i.wav" fade q 0.02 -0 0.3 gain -14
done
sox "$tmp"/bf{0,1,2,3}.wav "$tmp"/bf{0,1,2,3}.wav "$tmp/bass.wav"
sox -m "$tmp/arp.wav" "$tmp/bass.wav" "$tmp/music.wav"
finish_ogg music lowpass 3000 gain -6

ls -l "$out"
