#!/usr/bin/env bash
# Fails when a file outside the GUI folders includes a wx header: the core
# must build and test without wx.
#
# GUI folders: orvix/app, orvix/controls, orvix/editor, serlok (but not
# serlok/core) and every ui/ folder. Everything else in the tree is core, including folders
# that do not exist yet.
#
# usage: check-core-no-wx.sh [ROOT]   (default: the repository)
set -u
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2

is_gui() {
  case "$1" in
    */ui/* | ui/*) return 0 ;;
    serlok/core/*) return 1 ;;
    orvix/app/* | orvix/controls/* | orvix/editor/* | serlok/*) return 0 ;;
  esac
  return 1
}

hits=""
while IFS= read -r -d '' f; do
  f=${f#./}
  is_gui "$f" && continue
  if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]wx/' "$f"; then
    hits+="$f"$'\n'
  fi
done < <(find . \( -name .git -o -name 'build' -o -name 'build-*' \) -prune -o -type f \
           \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.c' -o -name '*.cc' \
              -o -name '*.cpp' -o -name '*.cxx' -o -name '*.inc' -o -name '*.ipp' \) -print0)

if [ -n "$hits" ]; then
  echo "wx headers included outside the GUI folders:"
  printf '%s' "$hits"
  exit 1
fi
echo "core is free of wx"
