#!/usr/bin/env bash
# The menu's resident memory over many F and G saves.
#
#   bench/menu_saves_memory.sh [BUILD_DIR] [SAVES] [SIZE_MIB]
#
# Makes a DOS text of SIZE_MIB MiB (8 unless told), starts the built
# program's menu in a tmux of its own (its own socket, no status line) and
# has it save SAVES times (30 unless told): F of the text, then G of what F
# made, by turns, each to a new file, the file a G has read removed. After
# each save it prints the program's resident memory and its peak so far
# (VmRSS and VmHWM of /proc/PID/status), and at the end the peak. Nothing is
# timed; the screen is polled, for up to a minute a save.
set -euo pipefail

build=${1:-build}
saves=${2:-30}
size_mib=${3:-8}
program=$(realpath "$build/src/belzanthor")
[ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
command -v tmux >/dev/null || { echo "needs tmux" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/menu-saves.XXXXXX")
socket="menu-saves-$$"
term() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'term kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\n' > "$work/tmux.conf"
{ yes 'A line of the text to encrypt, as long as most.' || true; } |
  head -c "$((size_mib << 20))" | sed 's/$/\r/' > "$work/in.txt"

# Polls the screen until it shows the text, for up to 60 s.
wait_for() {
  for _ in $(seq 600); do
    term capture-pane -p -t main | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "the screen never showed \"$1\":" >&2
  term capture-pane -p -t main >&2
  exit 1
}
answer() {
  wait_for "$1"
  term send-keys -t main -l -- "$2"
  term send-keys -t main Enter
}
memory() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status"; }

cd "$work"
term new-session -d -s main -x 80 -y 25 "exec '$program'"
pid=$(term display-message -p -t main '#{pane_pid}')
wait_for "Coice:"
echo "F and G of a ${size_mib} MiB DOS text, by turns, each to a new file:"
for save in $(seq "$saves"); do
  if [ $((save % 2)) = 1 ]; then
    term send-keys -t main -l f
    from=in.txt to="e$save" done_text="characters encrypted"
  else
    term send-keys -t main -l g
    from="e$((save - 1))" to="d$save" done_text="characters restored"
  fi
  answer "File Name:" "$from"
  answer "Enter the number of keys (1-15):" 2
  answer "Enter code key 1:" se
  answer "Enter code key 2:" cret
  answer "Save as File Name:" "$to"
  wait_for "$done_text"
  wait_for "Hit any key to continue..."
  term send-keys -t main -l ' '
  wait_for "Coice:"
  [ "$from" = in.txt ] || rm -f "$from"
  rm -f "d$((save - 1))"
  printf '  save %2d: resident %5d KiB, peak %5d KiB\n' "$save" "$(memory VmRSS)" "$(memory VmHWM)"
done
echo "peak resident memory after $saves saves: $(( $(memory VmHWM) / 1024 )) MiB"
term send-keys -t main -l q
wait_for "Hit any key to exit..."
term send-keys -t main -l k
