#!/usr/bin/env bash
# Runs the command line of two builds on the same files and fails when any
# output differs by a byte: encrypt, decrypt, check and recover of the
# held-out texts of the tests, a text of every byte, and a bad file.
#
#   .ci/same_outputs.sh REFERENCE_PROGRAM PROGRAM [RUNNER...]
#
# The second program is started through RUNNER when given (qemu-aarch64
# for an ARM build on an x86-64 machine).
set -euo pipefail
cd "$(dirname "$0")/.."

reference=$1
program=$2
shift 2
runner=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for text in tests/cli/texts/*.txt; do cp "$text" "$scratch/"; done
# Every byte, many times over, so that the vector loops and their tails
# all take part; and a file of pairs with a bad marker past its first MiB.
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >"$scratch/bytes.bin"
for _ in $(seq 1 12); do cat "$scratch/bytes.bin" "$scratch/bytes.bin"; done >"$scratch/every_byte.txt"
rm "$scratch/bytes.bin"
head -c 1200000 /dev/zero | tr '\0' 'A' | sed 's/AA/A0/g' >"$scratch/bad_late.enc"
printf 'Ax' >>"$scratch/bad_late.enc"

# Writes the status, standard output and standard error of one run into
# FILE, each under a heading, so that any difference shows.
outputs() {
  local into=$1
  shift
  set +e
  "$@" >"$into.out" 2>"$into.err"
  local status=$?
  set -e
  {
    echo "status $status"
    cat "$into.out"
    echo "--- standard error"
    sed "s|$scratch/||g" "$into.err"
  } >"$into"
  rm -f "$into.out" "$into.err"
}

compare() {
  local what=$1
  shift
  outputs "$scratch/reference.said" "$reference" "$@"
  outputs "$scratch/other.said" "${runner[@]}" "$program" "$@"
  if ! cmp -s "$scratch/reference.said" "$scratch/other.said"; then
    echo "FAIL: the builds differ on: $what" >&2
    diff "$scratch/reference.said" "$scratch/other.said" | head -20 >&2 || true
    exit 1
  fi
  compared=$((compared + 1))
}

compared=0
for file in "$scratch"/*.txt; do
  name=$(basename "$file")
  "$reference" encrypt -q --dos-text -k Zebra -k q -o "$scratch/$name.enc" "$file"
  compare "encrypt $name" encrypt --dos-text -k Zebra -k q -o - "$file"
  compare "encrypt --utf8 $name" encrypt --dos-text --utf8 -k K -o - "$file"
  compare "decrypt $name" decrypt -k Zebra -k q -o - "$scratch/$name.enc"
  compare "decrypt --lf $name" decrypt --lf -k Zebra -k q -o - "$scratch/$name.enc"
  compare "check $name" check "$file" "$scratch/$name.enc"
  compare "recover $name" recover -n 3 "$scratch/$name.enc"
done
compare "check of a late bad marker" check "$scratch/bad_late.enc"
compare "decrypt of a late bad marker" decrypt -k a -o - "$scratch/bad_late.enc"
echo "same outputs: $compared runs of each build gave the same bytes"
