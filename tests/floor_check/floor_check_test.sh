#!/usr/bin/env bash
# Plants includes in a scratch tree and runs the floor check on it.
set -u
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
status=0

plant() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" > "$tree/$1"; }
expect() {  # expect <0|1> <what>
  /usr/bin/python3 "$check" "$tree" > "$tree.out" 2>&1
  local rc=$?
  if [ "$rc" -ne "$1" ]; then echo "FAIL: $2 (status $rc)"; cat "$tree.out"; status=1; fi
  rm -f "$tree.out"
}

# Downward and sideways includes pass, as do tests, tools and own-folder names.
plant orvix/render/a.cpp '#include "orvix/model/scenario_item.h"'
plant orvix/link/b.cpp '#include "orvix/render/pixel_buffer.h"'
plant orvix/files/c.cpp '#include "orvix/link/comm.h"'
plant orvix/app/d.cpp '#include "orvix/editor/view.h"'
plant orvix/render/ui/e.cpp '#include "orvix/controls/bar.h"'
plant orvix/model/tests/f_test.cpp '#include "orvix/app/main_frame.h"'
plant tools/g.cpp '#include "orvix/app/main_frame.h"'
plant platform/h.cpp '#include "h.h"'
plant serlok/core/i.cpp '#include "orvix/link/comm.h"'
expect 0 "downward, sideways, test and tool includes pass"

# Each of these runs up a floor.
while IFS='|' read -r file include; do
  plant "$file" "  #  include \"$include\""
  expect 1 "$file including $include is caught"
  rm -f "$tree/$file"
done <<'CASES'
platform/x.cpp|orvix/model/globals.h
resources/r.h|orvix/render/image_format.h
orvix/model/m.h|orvix/render/effect_context.h
orvix/model/testing/fake.h|orvix/link/comm.h
orvix/render/r.cpp|orvix/files/scenario_file.h
orvix/link/l.cpp|orvix/compiler/build_tools.h
zalp/z.cpp|orvix/compiler/build_tools.h
orvix/compiler/c.cpp|orvix/render/ui/simulation_bar.h
orvix/files/f.cpp|orvix/controls/progress_window.h
serlok/core/s.cpp|serlok/terminal_view.h
orvix/render/new_folder/n.inc|orvix/app/main_frame.h
CASES
exit $status
