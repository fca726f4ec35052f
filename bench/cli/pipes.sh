#!/usr/bin/env bash
# The command line on pipes, beside tools a user would reach for instead.
#
#   bench/cli/pipes.sh [BUILD_DIR] [SIZE_MIB]
#
# Makes a text file of SIZE_MIB MiB (1024 unless told) with DOS line ends and
# its encryption, reads both once so that they are in the page cache, and
# times in one run, each from a pipe to a pipe (cat FILE | ... | cat):
#   - belzanthor encrypt -k K on the text file;
#   - openssl enc -aes-256-ctr -pbkdf2 and gpg --batch --symmetric -z 0 on
#     the same file, for comparison;
#   - belzanthor decrypt -k K on the encrypted file, beside openssl -d;
#   - belzanthor check on the encrypted file, read by name, beside
#     dd bs=64K of the same file to /dev/null.
# Throughput is in MB/s (10^6 bytes) of each command's input, from the
# fastest of three runs (the machine may be shared), and each row gives the
# ratio of its throughput to its peer's (decrypt reads two bytes for each
# character, so its peer, openssl decrypting its own file of the text, gets
# the same text from half the input). The folder is removed at the end.
set -euo pipefail

build=${1:-build}
size_mib=${2:-1024}
program="$build/src/belzanthor"
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
for tool in openssl gpg; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

work=$(mktemp -d "$build/cli-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A MiB of varied lines, repeated.
awk 'BEGIN { for (i = 0; i < 26000; i++) printf "line %d of a text that goes on, %x\r\n", i, i * 7919 }' \
  >"$work/lines"
head -c 1048576 "$work/lines" >"$work/mib"
for _ in $(seq 1 "$size_mib"); do cat "$work/mib"; done >"$work/text"
"$program" encrypt -q -k K -o "$work/text.enc" "$work/text"
text_bytes=$(stat -c %s "$work/text")
enc_bytes=$(stat -c %s "$work/text.enc")
cat "$work/text" "$work/text.enc" >/dev/null

# Fastest wall time of three runs of a shell command, in seconds.
fastest() {
  local best=
  for _ in 1 2 3; do
    local start end took
    start=$(date +%s.%N)
    sh -c "$1"
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

row() {  # name bytes seconds peer_bytes peer_seconds peer_name
  local rate ratio
  rate=$(echo "$2 / $3 / 1000000" | bc -l)
  ratio=$(echo "($2 / $3) / ($4 / $5)" | bc -l)
  printf '%-36s %9.1f MB/s  %6.2fx %s\n' "$1" "$rate" "$ratio" "$6"
}

q() { printf "'%s'" "$1"; }
t=$(q "$work/text")
e=$(q "$work/text.enc")
p=$(q "$program")

enc=$(fastest "cat $t | $p encrypt -q -k K | cat >/dev/null")
ossl=$(fastest "cat $t | openssl enc -aes-256-ctr -pbkdf2 -pass pass:x | cat >/dev/null")
gpg_home=$(mktemp -d "$work/gpg.XXXXXX")
gpg=$(fastest "cat $t | gpg --homedir $(q "$gpg_home") --batch --quiet --pinentry-mode loopback --passphrase x --symmetric -z 0 -o - | cat >/dev/null")
ossl_enc="$work/text.aes"
openssl enc -aes-256-ctr -pbkdf2 -pass pass:x -in "$work/text" -out "$ossl_enc"
cat "$ossl_enc" >/dev/null
dec=$(fastest "cat $e | $p decrypt -q -k K | cat >/dev/null")
ossl_dec=$(fastest "cat $(q "$ossl_enc") | openssl enc -d -aes-256-ctr -pbkdf2 -pass pass:x | cat >/dev/null")
check=$(fastest "$p check $e >/dev/null")
dd=$(fastest "dd if=$e of=/dev/null bs=64K status=none")

echo "input: $size_mib MiB of text, page-cached; ratio: the row's MB/s over its peer's"
row "encrypt, pipe to pipe" "$text_bytes" "$enc" "$text_bytes" "$ossl" "of openssl enc -aes-256-ctr"
row "encrypt, pipe to pipe" "$text_bytes" "$enc" "$text_bytes" "$gpg" "of gpg --symmetric -z 0"
row "openssl enc -aes-256-ctr -pbkdf2" "$text_bytes" "$ossl" "$text_bytes" "$ossl" ""
row "gpg --symmetric -z 0" "$text_bytes" "$gpg" "$text_bytes" "$ossl" "of openssl"
row "decrypt, pipe to pipe" "$enc_bytes" "$dec" "$text_bytes" "$ossl_dec" "of openssl enc -d"
row "openssl enc -d -aes-256-ctr" "$text_bytes" "$ossl_dec" "$text_bytes" "$ossl_dec" ""
row "check" "$enc_bytes" "$check" "$enc_bytes" "$dd" "of dd bs=64K to /dev/null"
row "dd bs=64K to /dev/null" "$enc_bytes" "$dd" "$enc_bytes" "$dd" ""
