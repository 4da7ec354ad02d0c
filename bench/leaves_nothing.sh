#!/bin/sh
# Runs one benchmark of a bench program with a private temporary folder and
# fails when the program leaves anything in it.
# usage: leaves_nothing.sh PROGRAM FILTER
dir=$(mktemp -d) || exit 1
TMPDIR="$dir" "$1" --benchmark_filter="$2" --benchmark_min_time=0.001 >/dev/null
rc=$?
left=$(ls -A "$dir")
rm -rf "$dir"
if [ $rc -ne 0 ]; then echo "$1 failed ($rc)"; exit 1; fi
if [ -n "$left" ]; then echo "$1 left behind: $left"; exit 1; fi
exit 0
