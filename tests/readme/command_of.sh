# The command shown indented under a line of the README: command_of LINE.
command_of() {
  awk -v heading="$1" '$0 == heading { found = 1; next }
                       found && /^    / { sub(/^    /, ""); print; exit }' README.md
}
