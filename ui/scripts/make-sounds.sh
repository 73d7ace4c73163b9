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

# choose: a soft, high tick for hovering over a tile
note c1.wav 0.18 1318.5 -12
note c2.wav 0.18 2637 -22
sox -m "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/c.wav"
sox "$tmp/c.wav" $fmt "$out/choose.wav" reverb 20 50 40 pad 0 0.84 trim 0 1.02 fade t 0 1.02 0.6 norm -6

# drop: a rounded tap, low body and a short click on top
sox -n $fmt "$tmp/d1.wav" synth 0.14 sine 300-140 fade q 0.002 0.14 0.12 gain -4
note d2.wav 0.10 880 -16
sox -m "$tmp/d1.wav" "$tmp/d2.wav" "$tmp/d.wav"
sox "$tmp/d.wav" $fmt "$out/drop.wav" reverb 15 50 30 pad 0 0.75 trim 0 0.89 fade t 0 0.89 0.5 norm -3

# checklist: a two-note rising chime for a finished action
note k1.wav 0.9 1046.5 -8
note k2.wav 1.1 1568 -8
note k3.wav 1.1 3136 -24
sox "$tmp/k2.wav" "$tmp/k2p.wav" pad 0.13 0
sox "$tmp/k3.wav" "$tmp/k3p.wav" pad 0.13 0
sox -m "$tmp/k1.wav" "$tmp/k2p.wav" "$tmp/k3p.wav" "$tmp/k.wav"
sox "$tmp/k.wav" $fmt "$out/checklist.wav" reverb 35 50 60 pad 0 0.6 trim 0 1.83 fade t 0 1.83 0.8 norm -3

# timer: a dry ratchet tick for each step of the dial
sox -n $fmt "$tmp/t1.wav" synth 0.012 noise band 3200 800 fade q 0.001 0.012 0.01 gain -2
sox -n $fmt "$tmp/t2.wav" synth 0.03 sine 2100 fade q 0.001 0.03 0.028 gain -14
sox -m "$tmp/t1.wav" "$tmp/t2.wav" "$tmp/t.wav"
sox "$tmp/t.wav" $fmt "$out/timer.wav" reverb 10 50 20 pad 0 1.2 trim 0 1.22 fade t 0 1.22 0.9 norm -6

# charging: three rising notes when the charger is connected
note g1.wav 0.8 784 -8
note g2.wav 0.8 1046.5 -8
note g3.wav 1.0 1318.5 -8
sox "$tmp/g2.wav" "$tmp/g2p.wav" pad 0.11 0
sox "$tmp/g3.wav" "$tmp/g3p.wav" pad 0.22 0
sox -m "$tmp/g1.wav" "$tmp/g2p.wav" "$tmp/g3p.wav" "$tmp/g.wav"
sox "$tmp/g.wav" $fmt "$out/charging.wav" reverb 30 50 50 pad 0 0.4 trim 0 1.5 fade t 0 1.5 0.7 norm -4

ls -l "$out"
