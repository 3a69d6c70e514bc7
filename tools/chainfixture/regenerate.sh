#!/usr/bin/env bash
# Mines the regtest chain fixture again from nothing but its key file and compares the result
# with the committed test/data/regtest_chain files. Slow (every nonce is searched again, scrypt
# blocks included: minutes on 8 threads), so it is run by hand, not by ctest; the unit tests
# rebuild the chain from its recorded nonces on every run.
#
#   tools/chainfixture/regenerate.sh            compare (exit 1 when the files differ)
#   tools/chainfixture/regenerate.sh --write    replace the committed block file and listing
#
# THREADS (default 8) sets the search threads; ZORVANE_CHAINFIXTURE the tool (default: the one
# in ./build, which scripts/build makes).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=${ZORVANE_CHAINFIXTURE:-"$root/build/tools/chainfixture/zorvane-chainfixture"}
data="$root/test/data/regtest_chain"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" make "$data/coinbase_key.txt" "$work" --threads="${THREADS:-8}"

if [[ "${1:-}" == "--write" ]]; then
  cp "$work/blk00000.dat" "$work/blocks.txt" "$data/"
  echo "regenerate: wrote $data/blk00000.dat and $data/blocks.txt"
  exit 0
fi
status=0
for file in blk00000.dat blocks.txt; do
  if cmp -s "$work/$file" "$data/$file"; then
    echo "regenerate: $file identical"
  else
    echo "regenerate: $file DIFFERS from the committed one"
    status=1
  fi
done
exit $status
