#!/usr/bin/env bash
# Lists what a test run leaves behind where it has no business: the temporary folder, the user's
# home folders and the build's bin/ folder. Every test has a home of its own below its work
# folder; what it writes there is its own and not listed.
#
#   scripts/leftovers.sh snapshot <build folder> <list file>   before the run
#   scripts/leftovers.sh check <build folder> <list file>      after it: names what is new, fails on it
#
# Only names are compared, and only a few levels deep, so the check costs a fraction of a second.
set -euo pipefail

# find reports an error when an entry goes while it reads the folder (another program's temporary
# file): what it listed still counts, and the listing goes on.
listing() {
  local build=$1 dir
  local -a temps=(/tmp)
  [[ -n ${TMPDIR:-} && ${TMPDIR%/} != /tmp ]] && temps+=("${TMPDIR%/}")
  for dir in "${temps[@]}"; do
    [[ -d $dir ]] && find "$dir" -mindepth 1 -maxdepth 1 2>/dev/null || true
  done
  [[ -n ${XDG_RUNTIME_DIR:-} && -d $XDG_RUNTIME_DIR ]] && find "$XDG_RUNTIME_DIR" -mindepth 1 -maxdepth 1 2>/dev/null || true
  if [[ -n ${HOME:-} && -d $HOME ]]; then
    find "$HOME" -mindepth 1 -maxdepth 1 2>/dev/null || true
    # Qt's test mode keeps its folders in ~/.qttest/<kind>/<test program>.
    [[ -d $HOME/.qttest ]] && find "$HOME/.qttest" -mindepth 1 -maxdepth 2 2>/dev/null || true
    for dir in "${XDG_CACHE_HOME:-$HOME/.cache}" "${XDG_CONFIG_HOME:-$HOME/.config}" \
               "${XDG_DATA_HOME:-$HOME/.local/share}"; do
      [[ -d $dir ]] && find "$dir" -mindepth 1 -maxdepth 2 -not -path '*/ccache/*' 2>/dev/null || true
    done
  fi
  [[ -d $build/bin ]] && find "$build/bin" -mindepth 1 2>/dev/null || true
  return 0
}

[[ $# -eq 3 ]] || { echo "usage: $0 snapshot|check <build folder> <list file>" >&2; exit 2; }
command=$1
build=$(cd "$2" && pwd)
list=$3
case $command in
  snapshot)
    listing "$build" | LC_ALL=C sort -u >"$list"
    ;;
  check)
    # A compiler working at the same time (another build on the machine) is no leftover of the tests,
    # nor are the folders the system's own programs keep for every user of the machine: the Java VM's
    # performance-data folder (made by the formatter's VM) and the X server's socket folders.
    new=$(listing "$build" | LC_ALL=C sort -u | LC_ALL=C comm -13 "$list" - \
          | { grep -Ev '^/tmp/cc[[:alnum:]]{6}(\.[[:alnum:]]+)+$|^/tmp/hsperfdata_[^/]+$|^/tmp/\.(X11|ICE|font)-unix$|^/tmp/\.X[0-9]+-lock$' || true; })
    if [[ -n $new ]]; then
      echo "The test run left these behind:" >&2
      echo "$new" >&2
      exit 1
    fi
    echo "The test run left nothing behind."
    ;;
  *)
    echo "usage: $0 snapshot|check <build folder> <list file>" >&2
    exit 2
    ;;
esac
