#!/usr/bin/env bash
# The contact sheet of the level set: every level's field as the game shows it at its start, tiled ten to a
# row with ImageMagick, each under its number. The bot taps the goal banner and the card away and the shot
# is taken before its first shot: at frame 40 on a Top or RescuePets level, at frame 140 on a Round level
# (whose wheel first turns into place).
#   tools/levels/contact_sheet.sh GAME OUT.png [FIRST LAST [CONTENT]]
set -euo pipefail
game=$1 out=$2 first=${3:-1} last=${4:-120}
content=${5:-$(cd "$(dirname "$0")/../.." && pwd)/content}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export WUMBLETON_CONTENT=$content
seq "$first" "$last" | xargs -P 6 -I{} sh -c '
  frames=40
  head -1 "$2/Levels/{}.txt" | grep -q "MODE 1" && frames=140
  "$0" --autoplay --seed 1 --level {} --max-frames $frames --data-dir "$1/data{}" --screenshot "$1/shot{}.png" \
    >/dev/null 2>&1
  convert "$1/shot{}.png" -resize "1080x1920!" -crop 1080x1300+0+40 -resize 200x241 -background "#222" -fill white -gravity north \
    -splice 0x24 -pointsize 20 -annotate +0+2 "{}" "$1/tile{}.png"' "$game" "$tmp" "$content"
tiles=()
for n in $(seq "$first" "$last"); do tiles+=("$tmp/tile$n.png"); done
montage "${tiles[@]}" -tile 10x -geometry +3+3 -background "#222" "$out"
