#!/usr/bin/env bash
# Throughput of Large File Encryption (F) and Decryption (G), and of the
# command line's encrypt, decrypt and check, beside dd.
#
#   bench/large/large_files.sh [BUILD_DIR] [SIZE_MIB] [both|null|file] [crlf|lf] [BEFORE_DIR]
#
# Makes a text file of SIZE_MIB MiB (1024 unless told) with DOS line ends
# (or Unix ones with "lf": then no carriage return is there to drop) in a
# fresh folder inside BUILD_DIR (build unless told), reads it once so that
# it is in the page cache, and times in one run, once for each destination:
#
#   null   every output goes to /dev/null. F and encrypt are set beside dd
#          bs=1M copying the text file, G, decrypt and check beside dd
#          bs=1M copying the encrypted file: each ratio is the program's
#          throughput over dd's on the same input.
#   file   every output goes to a file in the same folder, synced before it
#          is complete, as F and G sync theirs. The peer of each is dd bs=1M
#          oflag=direct conv=fsync writing the same bytes the program writes
#          (the encrypted file for F, the restored text for G), the disk's
#          own speed: each ratio is dd's time over the program's.
#
# F and G are the menu's commands themselves (large_file_run answers their
# dialogue from a script), the command line's runs the program itself.
#
# Each destination is measured twice, pinned with taskset: on the
# processors CPUS names (the first three this shell may use unless told),
# and on the one ONE_CPU names (the first of CPUS unless told); PINS=many or
# PINS=one measures only one of them. The commands of a destination run one
# after the other, and that round is repeated ROUNDS times (5 unless told
# in the environment), so that a passing load on a shared machine falls on
# all of them alike; each figure is the median of its rounds. Throughput is
# in MB/s (10^6 bytes) of each command's input; peak resident memory is the
# largest of the rounds, from GNU time. F and G are also set beside the
# command line's encrypt and decrypt ("of encrypt", within 5% of 1 as the
# goal).
#
# The load averages of the machine are printed before and after, and at the
# end the menu's resident and peak memory over MENU_SAVES F and G saves of
# a file large enough to be run over ranges, on the processors CPUS names
# (bench/menu_saves_memory.sh; 30 unless told, 0 for none), so that one run
# shows every figure.
#
# BEFORE_DIR, when given, is another build of the project (an earlier
# version, say) whose F and G run in the same rounds, as "F-before" and
# "G-before", so that before and after come from one run on one machine;
# the two take turns at going first.
# The folder is removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
targets=${3:-both}
ends=${4:-crlf}
before=${5:-}
rounds=${ROUNDS:-5}
# The first three processors this shell may run on.
cpus=${CPUS:-$(taskset -pc $$ | sed 's/.*: //' | tr ',' '\n' | awk -F- '
  { for (c = $1; c <= ($2 == "" ? $1 : $2) && n < 3; c++) { printf "%s%d", n++ ? "," : "", c } }')}
one_cpu=${ONE_CPU:-${cpus%%,*}}
pins=${PINS:-many one}
run="$build/bench/large/large_file_run"
program="$build/src/belzanthor"
[ -x "$run" ] && [ -x "$program" ] || { echo "no $run or $program: build the project first" >&2; exit 2; }
if [ -n "$before" ]; then
  run_before="$before/bench/large/large_file_run"
  [ -x "$run_before" ] || { echo "no $run_before: build the earlier version first" >&2; exit 2; }
fi
[ -x /usr/bin/time ] || { echo "needs GNU time (/usr/bin/time, Debian package time)" >&2; exit 2; }
case "$targets" in both) targets="null file" ;; file | null) ;; *) echo "destination is both, null or file" >&2; exit 2 ;; esac
case "$ends" in crlf) eol='\r\n' ;; lf) eol='\n' ;; *) echo "line ends are crlf or lf" >&2; exit 2 ;; esac

work=$(mktemp -d "$build/large-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A MiB of varied lines, repeated.
awk -v eol="$eol" 'BEGIN { srand(7); while (n < 1048576) {
  line = "Line " NR++ ":"; words = int(rand() * 12) + 1
  for (w = 0; w < words; w++) line = line " " substr("the quick brown fox jumps over a lazy dog", int(rand() * 30) + 1, int(rand() * 9) + 1)
  printf "%s" eol, line; n += length(line) + length(eol) } }' > "$work/lines"
# Cut from a file, not a pipe: head leaving early would fail the pipeline.
head -c 1048576 "$work/lines" > "$work/seed"
rm "$work/lines"
for ((i = 0; i < size_mib; i++)); do cat "$work/seed"; done > "$work/plain.txt"
rm "$work/seed"

"$run" encrypt "$work/plain.txt" "$work/pairs.enc" k > /dev/null
"$run" decrypt "$work/pairs.enc" "$work/restored.txt" k > /dev/null
cat "$work/plain.txt" "$work/pairs.enc" "$work/restored.txt" > /dev/null

# once NAME INPUT COMMAND...: runs the command once; appends to the
# results its name, its input's size, nanoseconds, peak KiB and the bytes
# it wrote; removes what it wrote.
once() {
  local name=$1 input=$2 start end written
  shift 2
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$work/rss" taskset -c "$pinned" "$@" > /dev/null
  end=$(date +%s%N)
  written=$(stat -c %s "$work/out" 2> /dev/null || echo 0)
  rm -f "$work/out"
  echo "$name $(stat -c %s "$input") $((end - start)) $(tail -n 1 "$work/rss") $written" >> "$work/results"
}

# both NAME MODE INPUT OUT: the program, and the earlier build when given,
# the earlier one first in every other round, so that whatever the command
# before leaves to the disk (the writeback of a file just removed) falls on
# each alike.
both() {
  local name=$1 mode=$2 input=$3 out=$4
  if [ -n "$before" ] && ((r % 2 == 1)); then
    once "$name-before" "$input" "$run_before" "$mode" "$input" "$out" k
  fi
  once "$name" "$input" "$run" "$mode" "$input" "$out" k
  once "$mode" "$input" "$program" "$mode" -q --combined-key 0x6b -o "$out" "$input"
  if [ -n "$before" ] && ((r % 2 == 0)); then
    once "$name-before" "$input" "$run_before" "$mode" "$input" "$out" k
  fi
}

round() {
  local out=/dev/null
  if [ "$target" = file ]; then
    out="$work/out"
    once dd-pairs "$work/pairs.enc" dd if="$work/pairs.enc" of="$out" bs=1M oflag=direct conv=fsync status=none
  else
    once dd-text "$work/plain.txt" dd if="$work/plain.txt" of="$out" bs=1M status=none
  fi
  both F encrypt "$work/plain.txt" "$out"
  if [ "$target" = file ]; then
    once dd-restored "$work/restored.txt" dd if="$work/restored.txt" of="$out" bs=1M oflag=direct conv=fsync status=none
  else
    once dd-pairs "$work/pairs.enc" dd if="$work/pairs.enc" of="$out" bs=1M status=none
    once check "$work/pairs.enc" "$program" check -q "$work/pairs.enc"
  fi
  both G decrypt "$work/pairs.enc" "$out"
}

load() { echo "load averages $1: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc --all) processors)"; }
load before
echo "$size_mib MiB text file ($ends line ends), page-cached; MB/s of input (10^6 bytes), median of $rounds interleaved rounds"
for target in $targets; do
  for pin in $pins; do
    if [ "$pin" = one ]; then pinned=$one_cpu; goal=0.9; else pinned=$cpus; goal=1.5; fi
    [ "$target" = file ] && goal=0.9
    echo "-- to $target, pinned to processors $pinned"
    : > "$work/results"
    for ((r = 0; r < rounds; r++)); do round; done
    sort -k1,1 -k3,3n "$work/results" | awk -v target="$target" -v goal="(goal $goal)" '
      { n = count[$1]++; ns[$1, n] = $3; bytes[$1] = $2; written[$1, n] = $5
        if ($4 > rss[$1]) rss[$1] = $4 }
      function median(name) { return ns[name, int((count[name] - 1) / 2)] }
      function row(name, peer, goal,    t, mbs, ratio, note) {
        if (!(name in count)) return
        t = median(name)
        mbs = bytes[name] / (t / 1e3)
        ratio = ""
        if (peer != "") ratio = sprintf("%.2f", target == "file" ? median(peer) / t : mbs / (bytes[peer] / (median(peer) / 1e3)))
        note = target == "file" ? sprintf("wrote %5.0f MB/s", written[name, 0] / (t / 1e3)) : ""
        printf "%-11s -> %-12s %6.0f MB/s %7.3f s  ratio %-4s %-14s peak RSS %4.1f MiB  %s\n", \
          name, target == "file" ? "file, synced" : "/dev/null", mbs, t / 1e9, ratio, goal, rss[name] / 1024, note
      }
      END {
        if (target == "file") {
          row("dd-pairs", "", ""); row("F", "dd-pairs", goal); row("F-before", "dd-pairs", "")
          row("encrypt", "dd-pairs", goal); row("F", "encrypt", "(of encrypt)")
          row("dd-restored", "", ""); row("G", "dd-restored", goal); row("G-before", "dd-restored", "")
          row("decrypt", "dd-restored", goal); row("G", "decrypt", "(of decrypt)")
        } else {
          row("dd-text", "", ""); row("F", "dd-text", goal); row("F-before", "dd-text", "")
          row("encrypt", "dd-text", goal); row("F", "encrypt", "(of encrypt)")
          row("dd-pairs", "", ""); row("G", "dd-pairs", goal); row("G-before", "dd-pairs", "")
          row("decrypt", "dd-pairs", goal); row("G", "decrypt", "(of decrypt)")
          row("check", "dd-pairs", goal)
        }
      }'
  done
done
load after
saves=${MENU_SAVES:-30}
if [ "$saves" -gt 0 ]; then
  echo "-- the menu's memory over $saves saves of a 16 MiB text, pinned to processors $cpus"
  taskset -c "$cpus" "$(dirname "$0")/../menu_saves_memory.sh" "$build" "$saves" 16 | tail -n 2
fi
