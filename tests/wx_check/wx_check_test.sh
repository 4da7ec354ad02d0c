#!/usr/bin/env bash
# Plants wx includes in a scratch tree and runs the check on it.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0

plant() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" > "$tree/$1"; }
expect() {  # expect <0|1> <what>
  bash "$check" "$tree" > "$tree.out" 2>&1
  local rc=$?
  if [ "$rc" -ne "$1" ]; then echo "FAIL: $2 (status $rc)"; cat "$tree.out"; status=1; fi
  rm -f "$tree.out"
}

# GUI folders may include wx.
plant orvix/app/main_frame.cpp '#include <wx/frame.h>'
plant orvix/render/ui/list.h '#include "wx/listctrl.h"'
plant orvix/editor/view.cpp '#include <wx/docview.h>'
plant serlok/main.cpp '#include <wx/app.h>'
plant orvix/controls/bar.cpp '#include <wx/control.h>'
plant platform/notes.cpp '// #include <wx/app.h> in a comment is no include'
expect 0 "GUI folders and a comment pass"

for core in orvix/model/item.h serlok/core/t.cpp platform/x.cpp zalp/z.cpp tools/t.cpp bench/b.cpp \
            tests/peer/p.cpp orvix/compiler/new_folder/c.inc; do
  plant "$core" '  #  include <wx/string.h>'
  expect 1 "wx in $core is caught"
  rm -f "$tree/$core"
done
exit $status
