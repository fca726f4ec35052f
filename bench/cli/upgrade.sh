#!/usr/bin/env bash
# upgrade beside the age tool, in one run.
#
#   bench/cli/upgrade.sh [BUILD_DIR] [SIZE_MIB]
#
# Makes a text file of SIZE_MIB MiB (1024 unless told) with DOS line ends,
# its encryption, and an age identity (age-keygen), reads them once so that
# they are in the page cache, and times:
#   - belzanthor upgrade -r RECIPIENT -o /dev/null on the encrypted file;
#   - belzanthor decrypt | age -r RECIPIENT >/dev/null, the same work in two
#     programs joined by a pipe;
#   - age -r RECIPIENT on the text alone (what decrypt gives), >/dev/null.
# The three run in rounds, each going first in turn, and each figure is the
# median of the rounds (ROUNDS, 5 unless told), so that the load of a shared
# machine falls on all alike. Throughput is in MB/s (10^6 bytes) of text;
# each row gives its ratio to age -r alone.
# upgrade's peak resident memory (GNU time's %M) comes last. The folder is
# removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
program="$build/src/belzanthor"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
for tool in age age-keygen bc; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time)" >&2; exit 2; }

work=$(mktemp -d "$build/upgrade-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

awk 'BEGIN { for (i = 0; i < 26000; i++) printf "line %d of a text that goes on, %x\r\n", i, i * 7919 }' \
  >"$work/lines"
head -c 1048576 "$work/lines" >"$work/mib"
for _ in $(seq 1 "$size_mib"); do cat "$work/mib"; done >"$work/text"
"$program" encrypt -q -k K -o "$work/text.enc" "$work/text"
age-keygen -o "$work/identity" 2>/dev/null
recipient=$(age-keygen -y "$work/identity")
text_bytes=$(stat -c %s "$work/text")
cat "$work/text" "$work/text.enc" >/dev/null

seconds_of() {  # the wall time of one run of a shell command, in seconds
  local start end
  start=$(date +%s.%N)
  sh -c "$1"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

row() {  # name seconds
  printf '%-44s %8.1f MB/s  %5.2fx of age -r\n' "$1" "$(echo "$text_bytes / $2 / 1000000" | bc -l)" \
    "$(echo "$age_alone / $2" | bc -l)"
}

q() { printf "'%s'" "$1"; }
t=$(q "$work/text")
e=$(q "$work/text.enc")
p=$(q "$program")

commands=("age -r $recipient $t >/dev/null"
  "$p upgrade -q -k K -r $recipient -o /dev/null $e"
  "$p decrypt -q -k K $e | age -r $recipient >/dev/null")
rounds=${ROUNDS:-5}
declare -a times=("" "" "")
for round in $(seq 0 $((rounds - 1))); do
  cat "$work/text" "$work/text.enc" >/dev/null
  for turn in 0 1 2; do
    i=$(((round + turn) % 3))  # each command goes first in turn
    times[i]+="$(seconds_of "${commands[i]}") "
  done
done
age_alone=$(echo "${times[0]}" | tr ' ' '\n' | grep . | median)
upgrade=$(echo "${times[1]}" | tr ' ' '\n' | grep . | median)
piped=$(echo "${times[2]}" | tr ' ' '\n' | grep . | median)
peak_kib=$(/usr/bin/time -f %M "$program" upgrade -q -k K -r "$recipient" -o /dev/null "$work/text.enc" 2>&1)

echo "input: $size_mib MiB of text, page-cached, $(nproc) CPUs, median of $rounds rounds; age $(age --version)"
row "belzanthor upgrade -r to /dev/null" "$upgrade"
row "belzanthor decrypt | age -r >/dev/null" "$piped"
row "age -r on the text alone" "$age_alone"
echo "upgrade's peak resident memory: $peak_kib KiB"
