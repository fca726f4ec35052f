#!/usr/bin/env bash
# Usage: format_test.sh CLANG_FORMAT   (run from the top of the repository)
set -euo pipefail
status=0
while IFS= read -r file; do
  "$1" --dry-run -Werror "$file" >/dev/null 2>&1 || { echo "not formatted: $file"; status=1; }
done < <(find src tests bench fuzz -name '*.cc' -o -name '*.h' 2>/dev/null | sort)
exit $status
