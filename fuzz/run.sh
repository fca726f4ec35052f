#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-
# behaviour sanitizers) in a build folder of their own and runs each one for
# a bounded time over its seed corpus. Fails as soon as a target finds a
# crash, a leak, a timeout or a broken invariant; the input that did it is
# kept in the build folder's artifacts/.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# SECONDS per target, 60 by default (or FUZZ_SECONDS); TARGET names like
# line_editor_fuzzer, every target by default. BUILD_DIR overrides the
# build folder (build-fuzz). The seed corpus in the repository is only read:
# what a run finds goes into a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds="${1:-${FUZZ_SECONDS:-60}}"
shift || true
build="${BUILD_DIR:-build-fuzz}"

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DBELZ_FUZZ=ON \
  -DBELZ_TESTS=OFF -DBELZ_BENCH=OFF >/dev/null
cmake --build "$build"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzzer.cc; do targets+=("$(basename "$source" .cc)"); done
fi

artifacts="$build/artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
  seeds="fuzz/corpus/$target"
  work="$scratch/$target"
  mkdir -p "$work"
  echo "== $target: $seconds s"
  status=0
  # One input may take at most 10 s, which only a hang comes near.
  (cd "$scratch" && "$root/$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$root/$artifacts/$target-" \
    "$work" "$root/$seeds") >"$scratch/$target.log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units|^Done' "$scratch/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$scratch/$target.log"
    echo "== $target FAILED (status $status); the input is in $artifacts/"
    exit 1
  fi
done
echo "== every fuzz target ran clean"
