#!/bin/sh
# Synthesises the page's feedback sounds with sox. The outputs are committed
# (ui/src/assets/sounds); run this again only to change a sound. Every run
# gives the same bytes: sox runs in repeatable mode (fixed seeds for noise
# and dither), so a diff of the outputs shows a real change.
# All 16-bit PCM; each sound has the rate and channels the page expects
# (stereo ones get their width from the reverb, which decorrelates the sides).
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/src/assets/sounds"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
sox() { command sox -R -V1 "$@"; }

# note FILE RATE LENGTH FREQ GAIN_DB: a bell-like tone (fundamental, a soft
# octave and a faint twelfth) with a quick attack that dies away over LENGTH
note() {
  sox -n -r "$2" -c 3 -b 16 "$tmp/$1.3ch.wav" synth "$3" sine "$4" sine "$(echo "$4 * 2" | bc -l)" sine "$(echo "$4 * 3" | bc -l)" \
    fade l 0.005 "$3" "$3"
  sox "$tmp/$1.3ch.wav" -c 1 "$tmp/$1" remix 1v0.7,2v0.22,3v0.08 gain "$5"
}

# sound NAME RATE CHANNELS "EFFECTS" PART...: mixes the mono parts (FILE, or
# FILE@DELAY to start it DELAY seconds in) and writes $out/NAME.wav with the
# given rate and channels through EFFECTS
sound() {
  name=$1 rate=$2 channels=$3 effects=$4
  shift 4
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
  if [ $# -gt 1 ]; then sox -m "$@" "$tmp/$name.mix.wav"; else cp "$1" "$tmp/$name.mix.wav"; fi
  up=""
  [ "$channels" = 2 ] && up="remix 1 1"
  # shellcheck disable=SC2086 # the effects are a word list on purpose
  sox "$tmp/$name.mix.wav" -r "$rate" -c "$channels" -b 16 "$out/$name.wav" $up $effects
}

# choose: a soft, high tick for hovering over a tile (stereo, 44.1 kHz)
note c1.wav 44100 0.18 1318.5 -12
note c2.wav 44100 0.18 2637 -22
sound choose 44100 2 "reverb 20 50 40 100 pad 0 0.84 trim 0 1.02 fade t 0 1.02 0.6 norm -6" c1.wav c2.wav

# drop: a rounded tap, low body and a short click on top (mono, 48 kHz)
sox -n -r 48000 -c 1 -b 16 "$tmp/d1.wav" synth 0.14 sine 300-140 fade q 0.002 0.14 0.12 gain -4
note d2.wav 48000 0.10 880 -16
sound drop 48000 1 "reverb 15 50 30 pad 0 0.75 trim 0 0.89 fade t 0 0.89 0.5 norm -3" d1.wav d2.wav

# checklist: a two-note rising chime for a finished action (stereo, 44.1 kHz)
note k1.wav 44100 0.9 1046.5 -8
note k2.wav 44100 1.1 1568 -8
note k3.wav 44100 1.1 3136 -24
sound checklist 44100 2 "reverb 35 50 60 100 pad 0 0.6 trim 0 1.83 fade t 0 1.83 0.8 norm -3" k1.wav k2.wav@0.13 k3.wav@0.13

# timer: a dry ratchet tick for each step of the dial (stereo, 24 kHz)
sox -n -r 24000 -c 1 -b 16 "$tmp/t1.wav" synth 0.012 noise band 3200 800 fade q 0.001 0.012 0.01 gain -2
sox -n -r 24000 -c 1 -b 16 "$tmp/t2.wav" synth 0.03 sine 2100 fade q 0.001 0.03 0.028 gain -14
sound timer 24000 2 "reverb 10 50 20 100 pad 0 1.2 trim 0 1.22 fade t 0 1.22 0.9 norm -6" t1.wav t2.wav

# charging: three rising notes when the charger is connected (mono, 22.05 kHz:
# played through an audio element, no form asked of it)
note g1.wav 22050 0.8 784 -8
note g2.wav 22050 0.8 1046.5 -8
note g3.wav 22050 1.0 1318.5 -8
sound charging 22050 1 "reverb 30 50 50 pad 0 0.4 trim 0 1.5 fade t 0 1.5 0.7 norm -4" g1.wav g2.wav@0.11 g3.wav@0.22

ls -l "$out"
