#!/bin/sh
# Draws the application icon MAINICON, a cut gem, at each size a desktop asks for (16 to 256
# pixels square) with ImageMagick.
# The facets are given on a 256-unit grid and scaled to each size.
set -e
cd "$(dirname "$0")"

draw() {
  size=$1
  s=$(echo "$size / 256" | bc -l)
  p() {  # scales "x,y x,y ..." to the target size
    for pt in "$@"; do
      x=${pt%,*}; y=${pt#*,}
      printf '%.1f,%.1f ' "$(echo "$x * $s" | bc -l)" "$(echo "$y * $s" | bc -l)"
    done
  }
  stroke=$(echo "if ($size >= 128) 5 else if ($size >= 48) 2 else 1" | bc)
  convert -size "${size}x${size}" xc:none -stroke '#0b2a5b' -strokewidth "$stroke" \
    -fill '#7fd8f5' -draw "stroke-linejoin round polygon $(p 16,96 80,40 72,96)" \
    -fill '#c8f1ff' -draw "stroke-linejoin round polygon $(p 80,40 128,96 72,96)" \
    -fill '#eafaff' -draw "stroke-linejoin round polygon $(p 80,40 176,40 128,96)" \
    -fill '#a6e6fb' -draw "stroke-linejoin round polygon $(p 176,40 184,96 128,96)" \
    -fill '#4fb8e8' -draw "stroke-linejoin round polygon $(p 176,40 240,96 184,96)" \
    -fill '#3a9fd8' -draw "stroke-linejoin round polygon $(p 16,96 72,96 128,232)" \
    -fill '#5cc4ee' -draw "stroke-linejoin round polygon $(p 72,96 128,96 128,232)" \
    -fill '#2a7fc4' -draw "stroke-linejoin round polygon $(p 128,96 184,96 128,232)" \
    -fill '#1c5fa8' -draw "stroke-linejoin round polygon $(p 184,96 240,96 128,232)" \
    -colors 16 -define png:exclude-chunks=date,time "PNG32:mainicon-$size.png"
}

for size in 16 32 48 64 128 256; do
  draw "$size"
done
