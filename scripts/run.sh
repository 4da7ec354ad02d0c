#!/usr/bin/env bash
# Installs what is needed, builds Orvix and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/release -j "$(nproc)" --target orvix
exec build/release/bin/orvix "$@"
