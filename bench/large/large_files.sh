#!/usr/bin/env bash
# Throughput of Large File Encryption (F) and Decryption (G) beside dd.
#
#   bench/large/large_files.sh [BUILD_DIR] [SIZE_MIB] [file|null] [crlf|lf]
#
# Makes a text file of SIZE_MIB MiB (1024 unless told) with DOS line ends
# (or Unix ones with "lf": then no carriage return is there to drop) in
# a fresh folder inside BUILD_DIR (build unless told), reads it once so that
# it is in the page cache, and times in one run:
#   - dd bs=64K copying the text file, the peer of F;
#   - F (large_file_run encrypt) on the text file;
#   - dd bs=64K copying the encrypted file, the peer of G;
#   - G (large_file_run decrypt) on the encrypted file (its check of every
#     marker included).
# With "file" (the default) every output goes to a file in the same folder,
# and dd syncs it (conv=fsync) as F and G sync theirs before they rename it
# into place; with "null" every output goes to /dev/null. Throughput is in
# MB/s (10^6 bytes) of each command's input, from the fastest of three runs
# (the machine may be shared); peak resident memory is the largest of the
# three, from GNU time. The folder is removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
target=${3:-file}
ends=${4:-crlf}
run="$build/bench/large/large_file_run"
[ -x "$run" ] || { echo "no $run: build the project first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 2; }
case "$target" in file | null) ;; *) echo "target is file or null" >&2; exit 2 ;; esac
case "$ends" in crlf) eol='\r\n' ;; lf) eol='\n' ;; *) echo "line ends are crlf or lf" >&2; exit 2 ;; esac

work=$(mktemp -d "$build/large-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A MiB of varied lines, repeated.
awk -v eol="$eol" 'BEGIN { srand(7); while (n < 1048576) {
  line = "Line " NR++ ":"; words = int(rand() * 12) + 1
  for (w = 0; w < words; w++) line = line " " substr("the quick brown fox jumps over a lazy dog", int(rand() * 30) + 1, int(rand() * 9) + 1)
  printf "%s" eol, line; n += length(line) + length(eol) } }' | head -c 1048576 > "$work/seed"
for ((i = 0; i < size_mib; i++)); do cat "$work/seed"; done > "$work/plain.txt"
rm "$work/seed"
cat "$work/plain.txt" > /dev/null

output() { if [ "$target" = null ]; then echo /dev/null; else echo "$work/$1"; fi; }

# measure NAME INPUT COMMAND...: runs the command three times; prints MB/s
# of the input and seconds of the fastest run, and the peak resident KiB;
# removes what it wrote.
measure() {
  local name=$1 input=$2 start end ns best=0 kib=0 bytes run
  shift 2
  bytes=$(stat -c %s "$input")
  for run in 1 2 3; do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null
    end=$(date +%s%N)
    rm -f "$work/out"
    ns=$((end - start))
    if [ "$best" = 0 ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    kib=$(awk -v k="$kib" 'END { print ($1 > k ? $1 : k) }' "$work/rss")
  done
  awk -v n="$name" -v b="$bytes" -v ns="$best" -v k="$kib" \
    'BEGIN { printf "%s %.1f %.3f %d\n", n, b / (ns / 1e3), ns / 1e9, k }'
}

fsync=()
[ "$target" = file ] && fsync=(conv=fsync)
results=$(
  measure dd-text "$work/plain.txt" dd if="$work/plain.txt" of="$(output out)" bs=64K "${fsync[@]}" status=none
  measure F "$work/plain.txt" "$run" encrypt "$work/plain.txt" "$(output out)" k
  "$run" encrypt "$work/plain.txt" "$work/pairs.enc" k > /dev/null
  cat "$work/pairs.enc" > /dev/null
  measure dd-pairs "$work/pairs.enc" dd if="$work/pairs.enc" of="$(output out)" bs=64K "${fsync[@]}" status=none
  measure G "$work/pairs.enc" "$run" decrypt "$work/pairs.enc" "$(output out)" k
)

echo "$size_mib MiB text file ($ends line ends), page-cached; output to $([ "$target" = null ] && echo /dev/null || echo "files on the same disk, synced")"
echo "$results" | awk '
  { mbs[$1] = $2; sec[$1] = $3; rss[$1] = $4 }
  function row(name, peer, goal) {
    ratio = peer == "" ? "" : sprintf("%.2f", mbs[name] / mbs[peer])
    printf "%-22s %9.0f MB/s %7.2f s   ratio %-5s %-10s peak RSS %5.1f MiB\n", \
      name, mbs[name], sec[name], ratio, goal, rss[name] / 1024
  }
  END {
    row("dd-text", "", "")
    row("F", "dd-text", "(goal 0.6)")
    row("dd-pairs", "", "")
    row("G", "dd-pairs", "(goal 0.8)")
  }'
