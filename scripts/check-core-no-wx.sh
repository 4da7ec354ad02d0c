#!/usr/bin/env bash
# Fails when a file outside the GUI folders includes a wx header: the core
# must build and test without wx.
set -u
cd "$(dirname "$0")/.."
core=(platform zalp orvix/app/model orvix/app/scenario_file orvix/render orvix/compiler orvix/link)
hits=$(grep -rlE '^\s*#\s*include\s*[<"]wx/' "${core[@]}" 2>/dev/null | grep -vE '(^|/)ui/' || true)
if [ -n "$hits" ]; then
  echo "wx headers included outside the GUI folders:"
  echo "$hits"
  exit 1
fi
echo "core is free of wx"
