#!/usr/bin/env bash
# The memory of a copy-over save into a folder where no file can be made.
#
#   bench/cli/copy_over_memory.sh [BUILD_DIR] [SIZE_MIB]
#
# As root: makes a text file of SIZE_MIB MiB (1024 unless told), a folder of
# mode 0555 holding an earlier output "t" that user nobody may write, and
# runs `belzanthor encrypt -f -k K -o t` there as nobody (setpriv), so that the
# new bytes (twice the text) wait in the state folder and are copied over
# "t". Prints the run's peak resident memory (GNU time's maximum resident
# set size) and the highest rise of the system's shared memory (Shmem in
# /proc/meminfo, sampled every 50 ms; others' work on a shared machine adds
# noise to it, never takes any away). Nothing is timed. The folder (under
# TMPDIR, which nobody must be able to reach) is removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
program=$(realpath "$build/src/belzanthor")
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "run as root, to save as another user" >&2; exit 2; }
command -v setpriv >/dev/null || { echo "needs setpriv" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/copy-over-bench.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/ro" "$work/state"
chown nobody "$work/state"
{ yes 'A line of the text to encrypt, as long as most.' || true; } |
  head -c "$((size_mib << 20))" > "$work/in.txt"
echo "an earlier output" > "$work/ro/t"
chown nobody "$work/ro/t"
chmod 0555 "$work/ro"

shmem() { awk '/^Shmem:/ { print $2 }' /proc/meminfo; }
base=$(shmem)
cd "$work/ro"
XDG_STATE_HOME="$work/state" /usr/bin/time -f '%M' -o "$work/rss" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups \
  "$program" encrypt -q -f -k K -o t "$work/in.txt" &
run=$!
peak=0
while kill -0 "$run" 2>/dev/null; do
  now=$(( $(shmem) - base ))
  [ "$now" -gt "$peak" ] && peak=$now
  sleep 0.05
done
wait "$run"
[ "$(stat -c %s t)" = "$((2 * (size_mib << 20)))" ] || { echo "t is not whole" >&2; exit 1; }
echo "copy-over of ${size_mib} MiB of text ($((2 * size_mib)) MiB written) into a read-only folder:"
echo "  peak resident memory: $(( $(cat "$work/rss") / 1024 )) MiB"
echo "  highest rise of shared memory: $(( peak / 1024 )) MiB"
