#!/usr/bin/env bash
# Throughput of Large File Encryption (F) and Decryption (G) beside dd.
#
#   bench/large/large_files.sh [BUILD_DIR] [SIZE_MIB] [both|null|file] [crlf|lf]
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
# once for each destination: /dev/null ("null"), and a file in the same
# folder ("file"), the destination a user meets, where dd syncs its copy
# (conv=fsync) as F and G sync theirs before they rename it into place;
# "both" (the default) measures the two in turn. Every row names its
# destination. F writes two bytes for each it reads, so to a synced file on
# a disk slower than the processor its ratio cannot pass about 0.5; the
# written MB/s beside it tell how near the disk it runs. Throughput is in
# MB/s (10^6 bytes) of each command's input, from the fastest of three runs
# (the machine may be shared); peak resident memory is the largest of the
# three, from GNU time. The folder is removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
targets=${3:-both}
ends=${4:-crlf}
run="$build/bench/large/large_file_run"
[ -x "$run" ] || { echo "no $run: build the project first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 2; }
case "$targets" in both) targets="null file" ;; file | null) ;; *) echo "destination is both, null or file" >&2; exit 2 ;; esac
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
# of the input, seconds of the fastest run and the bytes it wrote, and the
# peak resident KiB; removes what it wrote.
measure() {
  local name=$1 input=$2 start end ns best=0 kib=0 bytes run written
  shift 2
  bytes=$(stat -c %s "$input")
  for run in 1 2 3; do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null
    end=$(date +%s%N)
    written=$(stat -c %s "$work/out" 2> /dev/null || echo 0)
    rm -f "$work/out"
    ns=$((end - start))
    if [ "$best" = 0 ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
    kib=$(awk -v k="$kib" 'END { print ($1 > k ? $1 : k) }' "$work/rss")
  done
  awk -v n="$name" -v b="$bytes" -v ns="$best" -v k="$kib" -v w="$written" \
    'BEGIN { printf "%s %.1f %.3f %d %d\n", n, b / (ns / 1e3), ns / 1e9, k, w / (ns / 1e3) }'
}

"$run" encrypt "$work/plain.txt" "$work/pairs.enc" k > /dev/null
cat "$work/pairs.enc" > /dev/null

echo "$size_mib MiB text file ($ends line ends), page-cached; MB/s of input (10^6 bytes), fastest of 3"
for target in $targets; do
  fsync=()
  where="/dev/null"
  if [ "$target" = file ]; then
    fsync=(conv=fsync)
    where="file, synced"
  fi
  results=$(
    measure dd-text "$work/plain.txt" dd if="$work/plain.txt" of="$(output out)" bs=64K "${fsync[@]}" status=none
    measure F "$work/plain.txt" "$run" encrypt "$work/plain.txt" "$(output out)" k
    measure dd-pairs "$work/pairs.enc" dd if="$work/pairs.enc" of="$(output out)" bs=64K "${fsync[@]}" status=none
    measure G "$work/pairs.enc" "$run" decrypt "$work/pairs.enc" "$(output out)" k
  )
  echo "$results" | awk -v where="$where" -v file="$target" '
    { mbs[$1] = $2; sec[$1] = $3; rss[$1] = $4; out[$1] = $5 }
    function row(name, peer, goal) {
      ratio = peer == "" ? "" : sprintf("%.2f", mbs[name] / mbs[peer])
      written = file == "file" ? sprintf("written %5.0f MB/s", out[name]) : ""
      printf "%-9s -> %-13s %6.0f MB/s %6.2f s  ratio %-4s %-10s peak RSS %4.1f MiB  %s\n", \
        name, where, mbs[name], sec[name], ratio, goal, rss[name] / 1024, written
    }
    END {
      row("dd-text", "", "")
      row("F", "dd-text", "(goal 0.6)")
      row("dd-pairs", "", "")
      row("G", "dd-pairs", "(goal 0.8)")
    }'
done
