#!/usr/bin/env bash
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
socket_base="belz-install-$$"
trap 'for s in installed packaged; do tmux -L "$socket_base-$s" kill-server 2>/dev/null || true; done; rm -rf "$work"' EXIT
# The program at its start tells of a save a kill left part way, from the
# user's state folder: the installed program gets one of its own, so that
# nothing left there by another run stands before the menu.
export XDG_STATE_HOME="$work/state"

fail() { echo "FAIL: $*" >&2; exit 1; }

check_tree() {
  local root=$1
  [ -x "$root/bin/belzanthor" ] || fail "no executable bin/belzanthor under $root"
  [ -f "$root/share/man/man1/belzanthor.1.gz" ] || fail "no manual page under $root"
  # Each text is taken whole before it is searched: grep -q leaves at the
  # first match, and a writer still writing into the pipe would then end by
  # SIGPIPE, which pipefail takes for a failure.
  local manual changelog version
  manual=$(zcat "$root/share/man/man1/belzanthor.1.gz")
  grep -q '^\.TH BELZANTHOR 1' <<<"$manual" || fail "manual page malformed"
  [ -f "$root/share/bash-completion/completions/belzanthor" ] || fail "no bash completion under $root"
  bash -c ". '$root/share/bash-completion/completions/belzanthor' && complete -p belzanthor" >/dev/null ||
    fail "the bash completion does not load"
  [ -f "$root/share/doc/belzanthor/copyright" ] || fail "no copyright file under $root"
  changelog=$(zcat "$root/share/doc/belzanthor/changelog.gz")
  grep -q '^belzanthor (' <<<"$changelog" || fail "no changelog under $root"
  version=$("$root/bin/belzanthor" --version)
  grep -qx 'belzanthor 2.0' <<<"$version" || fail "the command line does not answer"
}

# The program starts and shows its menu in a real terminal, then quits with
# status 0. The status is written to a file by the pane's shell, since tmux
# does not always record it.
check_starts() {
  local program=$1 socket="$socket_base-$2" status="$work/status-$2"
  printf 'set -g status off\nset -g remain-on-exit on\n' >"$work/tmux.conf"
  tmux -L "$socket" -f "$work/tmux.conf" new-session -d -s main -x 80 -y 25 \
    "'$program'; echo \$? >'$status.tmp'; mv '$status.tmp' '$status'"
  for _ in $(seq 1 3000); do
    tmux -L "$socket" capture-pane -p -t main | grep -q 'Coice:' && break
    sleep 0.01
  done
  tmux -L "$socket" capture-pane -p -t main | grep -q 'Main Menu' || fail "$program showed no menu"
  tmux -L "$socket" send-keys -t main q x
  for _ in $(seq 1 3000); do
    [ -f "$status" ] && break
    sleep 0.01
  done
  [ "$(cat "$status" 2>/dev/null)" = 0 ] || fail "$program did not end with status 0"
  tmux -L "$socket" kill-server
}

# As the README installs it: stripped, as the package's program is.
cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
check_tree "$work/prefix"
if grep -qE '\.(symtab|debug_info)' <<<"$(readelf -S "$work/prefix/bin/belzanthor")"; then
  fail "cmake --install --strip left the symbols in"
fi
check_starts "$work/prefix/bin/belzanthor" installed

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/belzanthor_*.deb)
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr"
check_starts "$work/root/usr/bin/belzanthor" packaged
grep -qx belzanthor <<<"$(dpkg-deb -f "$deb" Package)" || fail "package name"
echo "install test passed"
