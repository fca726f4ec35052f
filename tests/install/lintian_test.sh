#!/usr/bin/env bash
# Usage: lintian_test.sh BUILD_DIR
# Makes the Debian package and has lintian, Debian's own package checker,
# look at it: no error and no warning may be left.
set -euo pipefail
build=$1
if ! command -v lintian >/dev/null; then
  echo "SKIP: lintian is not installed" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/belzanthor_*.deb)
if ! findings=$(lintian --fail-on error,warning "$deb" 2>&1); then
  echo "$findings" >&2
  echo "FAIL: lintian found errors or warnings" >&2
  exit 1
fi
echo "lintian test passed"
