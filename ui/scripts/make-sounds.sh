#!/bin/sh
# Synthesises the page's feedback sounds with sox. The outputs are committed
# (ui/src/assets/sounds); run this again only to change a sound.
# Mono, 22.05 kHz, 16-bit PCM: small enough to embed, plenty for short cues.
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/src/assets/sounds"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
fmt="-r 22050 -c 1 -b 16"
sox() { command sox -V1 "$@"; }

# note FILE LENGTH FREQ GAIN_DB: a bell-like tone (fundamental, a soft
# octave and a faint twelfth) with a quick attack that dies away over LENGTH
note() {
  sox -n -r 22050 -c 3 -b 16 "$tmp/$1.3ch.wav" synth "$2" sine "$3" sine "$(echo "$3 * 2" | bc -l)" sine "$(echo "$3 * 3" | bc -l)" \
    fade l 0.005 "$2" "$2"
  sox "$tmp/$1.3ch.wav" $fmt "$tmp/$1" remix 1v0.7,2v0.22,3v0.08 gain "$4"
}

# sound NAME "EFFECTS" PART...: mixes the parts (FILE, or FILE@DELAY to start
# it DELAY seconds in) and writes $out/NAME.wav through EFFECTS
sound() {
  name=$1 effects=$2
  shift 2
  n=$#
  while [ "$n" -gt 0 ]; do
    part=$1
    shift
    n=$((n - 1))
    case $part in
      *@*)
        sox "$tmp/${part%@*}" "$tmp/late-$part.wav" pad "${part#*@}" 0
        set -- "$@" "$tmp/late-$part.wav"
        ;;
      *) set -- "$@" "$tmp/$part" ;;
    esac
  done
  sox -m "$@" "$tmp/$name.mix.wav"
  sox "$tmp/$name.mix.wav" $fmt "$out/$name.wav" $effects
}

# choose: a soft, high tick for hovering over a tile
note c1.wav 0.18 1318.5 -12
note c2.wav 0.18 2637 -22
sound choose "reverb 20 50 40 pad 0 0.84 trim 0 1.02 fade t 0 1.02 0.6 norm -6" c1.wav c2.wav

# drop: a rounded tap, low body and a short click on top
sox -n $fmt "$tmp/d1.wav" synth 0.14 sine 300-140 fade q 0.002 0.14 0.12 gain -4
note d2.wav 0.10 880 -16
sound drop "reverb 15 50 30 pad 0 0.75 trim 0 0.89 fade t 0 0.89 0.5 norm -3" d1.wav d2.wav

# checklist: a two-note rising chime for a finished action
note k1.wav 0.9 1046.5 -8
note k2.wav 1.1 1568 -8
note k3.wav 1.1 3136 -24
sound checklist "reverb 35 50 60 pad 0 0.6 trim 0 1.83 fade t 0 1.83 0.8 norm -3" k1.wav k2.wav@0.13 k3.wav@0.13

# timer: a dry ratchet tick for each step of the dial
sox -n $fmt "$tmp/t1.wav" synth 0.012 noise band 3200 800 fade q 0.001 0.012 0.01 gain -2
sox -n $fmt "$tmp/t2.wav" synth 0.03 sine 2100 fade q 0.001 0.03 0.028 gain -14
sound timer "reverb 10 50 20 pad 0 1.2 trim 0 1.22 fade t 0 1.22 0.9 norm -6" t1.wav t2.wav

# charging: three rising notes when the charger is connected
note g1.wav 0.8 784 -8
note g2.wav 0.8 1046.5 -8
note g3.wav 1.0 1318.5 -8
sound charging "reverb 30 50 50 pad 0 0.4 trim 0 1.5 fade t 0 1.5 0.7 norm -4" g1.wav g2.wav@0.11 g3.wav@0.22

ls -l "$out"
