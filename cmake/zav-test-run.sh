#!/bin/sh
# Starts one test program in a home of its own: CTest names the folders in the test's environment
# (HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR, all below the test's
# work folder, see zav_register_test); they are made anew and empty before the program starts, so
# no test sees what another test, another build folder or the user keeps in theirs.
# Usage: zav-test-run.sh <program> [arguments...]
set -eu
work=${ZAV_TEST_WORKDIR:?ZAV_TEST_WORKDIR names the test\'s work folder}
# Compared as resolved paths: "$work/../x" or a link below the work folder that leads out of it
# names a folder outside, which is never emptied.
real_work=$(realpath -m -- "$work")
for dir in "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"; do
  real=$(realpath -m -- "$dir")
  case "$real" in
    "$real_work"/?*) ;;
    *) echo "zav-test-run.sh: $dir is not below the work folder $work" >&2; exit 125 ;;
  esac
done
rm -rf -- "$(realpath -m -- "$HOME")" "$(realpath -m -- "$XDG_CACHE_HOME")" "$(realpath -m -- "$XDG_CONFIG_HOME")" \
  "$(realpath -m -- "$XDG_DATA_HOME")" "$(realpath -m -- "$XDG_RUNTIME_DIR")"
mkdir -p -- "$HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
# Qt refuses a runtime folder that others may read.
chmod 0700 "$XDG_RUNTIME_DIR"
exec "$@"
