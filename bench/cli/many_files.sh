#!/usr/bin/env bash
# Many small files through the command line, beside gzip -k on the same
# files.
#
#   bench/cli/many_files.sh [BUILD_DIR] [FILES]
#
# Makes FILES (2000 unless told) DOS text files of 2 to 4 KB of whole lines
# in a fresh folder inside BUILD_DIR (build unless told) and times, in interleaved
# rounds (ROUNDS, 5 unless told in the environment), `belzanthor encrypt -O`
# of all of them into an empty folder and `gzip -k` of all of them. Each
# output of encrypt is on the disk before it is named; gzip syncs nothing,
# so the ratio is an upper bound on what the syncs cost. Figures are the
# median wall seconds of the rounds. The folder is removed at the end.
set -euo pipefail

build=${1:-build}
count=${2:-2000}
rounds=${ROUNDS:-5}
program="$build/src/belzanthor"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
command -v gzip > /dev/null || { echo "needs gzip" >&2; exit 2; }

work=$(mktemp -d "$build/many-files-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
awk -v count="$count" -v dir="$work/in" 'BEGIN { srand(3)
  split("the quick brown fox jumps over a lazy dog and then some more words", w, " ")
  for (i = 0; i < count; i++) {
    size = 2000 + int(rand() * 2000); text = ""
    while (length(text) < size) {
      line = ""; n = 3 + int(rand() * 10)
      for (k = 0; k < n; k++) line = line w[1 + int(rand() * 14)] " "
      text = text line "\r\n" }
    printf "%s", text > sprintf("%s/f%05d.txt", dir, i); close(sprintf("%s/f%05d.txt", dir, i)) } }'
cat "$work"/in/* > /dev/null

seconds() {  # the wall time of a command, in seconds
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000000" | bc
}

: > "$work/results"
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work/out" && mkdir "$work/out"
  echo "encrypt $(seconds "$program" encrypt -q -k K -O "$work/out" "$work"/in/*.txt)" >> "$work/results"
  echo "gzip $(seconds gzip -k "$work"/in/*.txt)" >> "$work/results"
  rm -f "$work"/in/*.gz
done
sort -k1,1 -k2,2n "$work/results" | awk -v count="$count" -v rounds="$rounds" '
  { n = c[$1]++; t[$1, n] = $2 }
  function median(name) { return t[name, int((c[name] - 1) / 2)] }
  END {
    printf "%d files of 2-4 KB, median of %d interleaved rounds\n", count, rounds
    printf "encrypt -O  %6.3f s  %.2fx gzip -k (goal 1.5x)\n", median("encrypt"), median("encrypt") / median("gzip")
    printf "gzip -k     %6.3f s\n", median("gzip") }'
