#!/bin/sh
# Draws the two logos at 512 and 256 pixels.
set -e
out=$1
font=/usr/share/fonts/opentype/jura/Jura-SemiBold.otf
mk() { # name colour1 colour2 word1 word2
  convert -size 512x512 xc:none \
    -fill "$2" -stroke "$3" -strokewidth 14 -draw "circle 256,230 256,50" \
    -fill none -stroke "$3" -strokewidth 10 -draw "line 300,280 400,390" \
    -stroke none -fill white -font $font -pointsize 70 -gravity center -annotate +0-25 "$4" \
    -fill "$3" -pointsize 62 -annotate +0+200 "$5" \
    -depth 8 -define png:color-type=6 "PNG32:$out/$1_512.png"
  convert "$out/$1_512.png" -resize 256x256 -depth 8 -define png:color-type=6 "PNG32:$out/$1_256.png"
}
mk logo_first_game '#2b0238' '#ffd400' 'QUORRAN' 'OSTREL'
mk logo_second_game '#00003a' '#ffad00' 'QUORRAN' 'VENNIX'
