#!/usr/bin/env bash
# Screenshots of the editor's main window in Korean and English, and of the
# simulation strip docked below the list at zoom 1 and 4: runs the program
# under Xvfb with a generated scenario and a folder of pictures, and grabs
# its window (xdotool finds it, ImageMagick takes the picture).
# Usage: tools/editor_screenshots.sh <build dir> <output dir>
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$src/orvix/files/tests/orx_peer.py" generate 130 "$work/demo.orx" "$work/gen" >/dev/null
mkdir -p "$work/pictures"
/usr/bin/python3 - "$work/pictures" <<'PY'
import sys
from PIL import Image, ImageDraw
colours = [(220, 40, 40), (40, 160, 60), (40, 80, 220), (230, 180, 30), (150, 60, 200), (20, 170, 180)]
for i, c in enumerate(colours):
    w, h = (160, 80) if i % 2 == 0 else (64, 64)
    im = Image.new("RGB", (w, h), c)
    d = ImageDraw.Draw(im)
    d.rectangle([4, 4, w - 5, h - 5], outline=(255, 255, 255))
    d.text((10, h // 2 - 6), "LED %d" % (i + 1), fill=(255, 255, 255))
    im.save("%s/sign%d.%s" % (sys.argv[1], i + 1, "bmp" if i < 3 else "gif" if i < 5 else "jpg"))
PY

# shoot <language code> <zoom> <output> [height]: the main window (1200 x
# height, 860 unless given) with the demo open, the simulation strip docked
# below the list at that zoom.
shoot() {
  local code=$1 zoom=$2 shot=$3 height=${4:-860}
  local tag="$code-$zoom"
  cfg="$work/cfg-$tag/Local AppWizard-Generated Applications"
  mkdir -p "$cfg" "$work/home-$tag"
  printf 'ORVIX-PROFILE 1\n[Language]\nlanguage=i:%d\n[GLOBAL]\nIMAGEDIR=s:%s\nDOTX=i:%d\nDOTY=i:%d\n#end\n' \
    "$code" "$work/pictures" "$zoom" "$zoom" >"$cfg/Orvix.profile"
  XDG_CONFIG_HOME="$work/cfg-$tag" XDG_DATA_HOME="$work/data-$tag" HOME="$work/home-$tag" \
    xvfb-run -a -s "-screen 0 1500x1200x24" bash -c '
      set -euo pipefail
      "$1/bin/orvix" "$2" &
      pid=$!
      main=$(xdotool search --sync --onlyvisible --name "demo" | head -1)
      xdotool windowmove "$main" 0 0 windowsize "$main" 1200 "$4"
      sleep 2
      # Select the picture row and press Run: the strip shows the board playing.
      xdotool mousemove 450 147 click 1 mousemove 597 58 click 1
      sleep 3
      import -window root -crop "1200x$4+0+0" +repage "$3"
      kill "$pid"
      wait "$pid" || true
    ' _ "$build" "$work/demo.orx" "$shot" "$height"
}

shoot 1 1 "$out/editor-ko.png"
shoot 0 1 "$out/editor-en.png"
# The docked simulation strip at zoom 1 and 4.
shoot 1 1 "$out/simulation-docked-zoom1.png"
shoot 1 4 "$out/simulation-docked-zoom4.png" 1100
