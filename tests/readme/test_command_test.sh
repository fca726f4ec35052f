#!/usr/bin/env bash
# The README's test command is the one .ci/run runs, word for word, and it
# asks for the tests and benchmarks, whatever an earlier run command left in
# the build folder's cache.
set -euo pipefail
. "$(dirname "$0")/command_of.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

command=$(command_of "Build and run every test, and build the benchmarks:")
[ -n "$command" ] || fail "the README shows no test command"
grep -qxF "$command" .ci/run || fail ".ci/run does not run the README's test command: $command"
for option in -DBELZ_TESTS=ON -DBELZ_BENCH=ON; do
  [[ " $command " == *" $option "* ]] || fail "the test command does not ask for $option"
done
echo "test command test passed"
