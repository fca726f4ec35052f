#!/usr/bin/env bash
# Usage: format_test.sh CLANG_FORMAT   (run from the top of the repository)
# Exits 77, which the test reports as skipped, when there is no clang-format.
set -euo pipefail
if ! command -v "${1:-}" >/dev/null 2>&1; then
  echo "clang-format not found (${1:-none given}): the format check is skipped"
  exit 77
fi
status=0
while IFS= read -r file; do
  "$1" --dry-run -Werror "$file" >/dev/null 2>&1 || { echo "not formatted: $file"; status=1; }
done < <(find src tests bench fuzz -name '*.cc' -o -name '*.h' 2>/dev/null | sort)
exit $status
