#!/usr/bin/env bash
# Builds tools/genesis/genesis_search against the project library in ./build (run scripts/build first).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:-"$root/build/genesis_search"}
g++ -std=c++17 -O2 -Wall -Wextra -pthread -I"$root/src" "$root/tools/genesis/genesis_search.cpp" \
  "$root/build/src/libzorvane_common.a" -lcrypto -o "$out"
echo "$out"
