#!/usr/bin/env bash
# Usage: manual_test.sh MANUAL
# The manual as man shows it on an 80-column terminal: no line wider than
# the terminal, no warning from groff, and a SEE ALSO section naming the
# tools the command line follows.
set -euo pipefail
manual=$1
if ! command -v man >/dev/null; then
  echo "SKIP: man is not installed" >&2
  exit 77
fi
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -l "$manual" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "$warnings" >&2
  echo "FAIL: groff warns about the manual" >&2
  exit 1
fi
shown=$(man -l "$manual" 2>/dev/null | col -b)
widest=$(wc -L <<<"$shown")
if ((widest > 80)); then
  grep -nE '^.{81}' <<<"$shown" >&2 || true
  echo "FAIL: a line of the manual is $widest columns wide" >&2
  exit 1
fi
for tool in gzip age ccrypt openssl getopt_long flock; do
  if ! sed -n '/^SEE ALSO/,/^[A-Z]/p' <<<"$shown" | grep -q "$tool("; then
    echo "FAIL: SEE ALSO does not name $tool" >&2
    exit 1
  fi
done
echo "manual test passed"
