#!/usr/bin/env bash
# The README's run command, on a fresh build folder of its own: it configures
# without looking for the test tools, and its build plans (ninja -n, nothing
# built) the program and the libraries it links, no test and no benchmark.
set -euo pipefail
. "$(dirname "$0")/command_of.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

command=$(command_of "Build the program, and only the program, and start it:")
[ -n "$command" ] || fail "the README shows no run command"
echo "run command: $command"
case "$command" in
  "cmake -S . -B build "*" && cmake --build build"*" && ./build/src/belzanthor") ;;
  *) fail "the run command is not configure, build, start in ./build" ;;
esac
configure=${command%% && cmake --build build*}
build=${command#"$configure && "}
build=${build%% && ./build/src/belzanthor}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
eval "${configure/ -B build / -B \"\$scratch\" }" >"$scratch.log" 2>&1 || {
  cat "$scratch.log"; rm -f "$scratch.log"; fail "the run command's configure failed"; }
rm -f "$scratch.log"
if grep -qE '^(GTEST|GMOCK|GTest|benchmark)_' "$scratch/CMakeCache.txt"; then
  fail "the run command's configure looks for the test or benchmark libraries"
fi

plan=$(eval "${build/cmake --build build/cmake --build \"\$scratch\"} -- -n")
grep -q 'Linking CXX executable src/belzanthor$' <<<"$plan" || {
  echo "$plan"; fail "the run command does not build the program"; }
if echo "$plan" | grep -E '(tests|bench|fuzz)/'; then
  fail "the run command builds tests or benchmarks"
fi
echo "run command test passed: $(echo "$plan" | grep -c '^\[') steps, the program only"
