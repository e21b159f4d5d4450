#!/usr/bin/env bash
# SPDX-FileCopyrightText: The TavrixAlg developers
# SPDX-License-Identifier: MIT

# tavrix-man.sh TAVRIX VERSION OUT: writes the tool's man page (gzip) with
# help2man from its own help: the top-level help, then one section per
# command with that command's --help, so the page cannot drift from the tool.
set -euo pipefail
tavrix=$1 version=$2 out=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The commands are the indented lines under "commands:" in the top-level help.
commands=$("$tavrix" --help | awk '/^commands:/ {on = 1; next} on && /^  [a-z]/ {print $1} on && /^$/ {on = 0}')
[ -n "$commands" ] || { echo "tavrix-man.sh: no commands found in '$tavrix --help'" >&2; exit 1; }

{
  echo "[COMMANDS]"
  for command in $commands; do
    echo ".SS $command"
    echo ".nf"
    # Lines starting with a dot or a quote would be read as roff requests.
    "$tavrix" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
    echo ".fi"
  done
  echo "[EXIT STATUS]"
  echo "0 on success, 1 on a file or runtime error, 2 on a usage error, 3 when calibrate's fit is refused."
} >"$work/commands.h2m"

# help2man makes the SYNOPSIS of "Usage:" and "or:" lines; the tool's help
# writes "usage:" with the other forms indented under it, which would land in
# the description run together. A stand-in of the same name shows help2man
# the help in its form.
mkdir "$work/bin"
{
  echo '#!/usr/bin/env bash'
  printf 'tavrix=%q\n' "$(realpath "$tavrix")"
  cat <<'STANDIN'
if [ "$1" = --help ]; then
  "$tavrix" --help | awk 'NR == 1 && sub(/^usage:/, "Usage:") {usage = 1; print; next}
    usage && /^ +[^ ]/ {sub(/^ +/, "  or: "); print; next} {usage = 0; print}'
else
  exec "$tavrix" "$@"
fi
STANDIN
} >"$work/bin/tavrix"
chmod +x "$work/bin/tavrix"

help2man --no-info --no-discard-stderr --version-string="$version" \
  --name="orientation of a small sensor unit: live tracking, recording, calibration, emulation, simulation, replay, evaluation, plots" \
  --section=1 --include="$work/commands.h2m" --output="$work/tavrix.1" "$work/bin/tavrix"
gzip -9 -n -c "$work/tavrix.1" >"$out.tmp"
mv "$out.tmp" "$out"
