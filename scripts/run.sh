#!/usr/bin/env bash
# Installs what is missing, builds, and runs the GUI session against the demonstration host:
# the host simulator serves the screens of tools/hostsim/demo on a loopback port, and the plug-in
# loader starts the GUI-session plug-in connected to it (host and port in the settings file
# written here). The demo user comes from ZAV_USERNAME and ZAV_PASSWORD (default demo/demo),
# never from the command line.
#
# On a desktop the session window opens. Without a display (no DISPLAY, or ZAV_HEADLESS=1) the
# session runs under Xvfb, a screenshot of the window is written and its path printed, and both
# programs end. Extra arguments go to the plug-in loader.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DZAV_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" --target Hostlet Scenor hostsim screengrab
BUILD=$(cd "$BUILD_DIR" && pwd)
WORK=${ZAV_RUN_DIR:-$HOME/.local/share/zav-demo}
mkdir -p "$WORK/log"

HEADLESS=${ZAV_HEADLESS:-}
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then HEADLESS=1; fi

# Under Xvfb the script runs itself once more inside the virtual display.
if [ -n "$HEADLESS" ] && [ -z "${ZAV_IN_XVFB:-}" ]; then
  export ZAV_IN_XVFB=1 ZAV_HEADLESS=1
  unset QT_QPA_PLATFORM
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

# The demo host on a free port; its first line names the port.
HOSTLOG="$WORK/hostsim.log"
: >"$HOSTLOG"
"$BUILD/bin/hostsim" --demo "$ROOT/tools/hostsim/demo" --port 0 >"$HOSTLOG" 2>&1 &
HOSTPID=$!
LOADERPID=
cleanup() {
  [ -n "$LOADERPID" ] && kill "$LOADERPID" 2>/dev/null || true
  kill "$HOSTPID" 2>/dev/null || true
}
trap cleanup EXIT
PORT=
for _ in $(seq 1 100); do
  PORT=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$HOSTLOG" | head -n 1)
  [ -n "$PORT" ] && break
  kill -0 "$HOSTPID" 2>/dev/null || { cat "$HOSTLOG" >&2; exit 1; }
  sleep 0.1
done
[ -n "$PORT" ] || { echo "run: the demo host did not start" >&2; exit 1; }

# The settings the plug-in reads: host, port and language of the profile.
cat >"$WORK/Marvolt_CFG.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <Profile1>
    <MLTSRVHOST1>127.0.0.1</MLTSRVHOST1>
    <MLTSRVPORT1>$PORT</MLTSRVPORT1>
    <Version>DEMO</Version>
    <General>
      <Language>ENU</Language>
    </General>
  </Profile1>
</ROOT>
EOF
chmod 600 "$WORK/Marvolt_CFG.xml"
# Phrases of an earlier run are asked for again, so that the demo's wording shows.
rm -rf "$WORK/LANG"

export ZAV_USERNAME=${ZAV_USERNAME:-demo}
export ZAV_PASSWORD=${ZAV_PASSWORD:-demo}
LOADER=("$BUILD/bin/Hostlet" -PluginFileName=Scenor
  "-RUVEREPluginPath=$BUILD/bin/plugins"
  -InstanceKey=A -StartMode=INSTANCE
  "-GlobalConfigFile=$WORK/Marvolt_CFG.xml" -GlobalConfigKey=Profile1
  "-InstanceConfigPath=$WORK" "-InstanceLogPath=$WORK/log" "-ProfilePath=$WORK"
  -ConfigPrefix=Demo -Language=ENU "$@")

if [ -z "${ZAV_IN_XVFB:-}" ]; then
  "${LOADER[@]}"
  exit $?
fi

"${LOADER[@]}" >"$WORK/log/hostlet.out" 2>&1 &
LOADERPID=$!
for _ in $(seq 1 300); do
  grep -q "logon of" "$HOSTLOG" && break
  kill -0 "$LOADERPID" 2>/dev/null || { echo "run: the plug-in loader ended early" >&2; cat "$WORK/log/hostlet.out" >&2; exit 1; }
  sleep 0.1
done
grep -q "logon of" "$HOSTLOG" || { echo "run: no logon reached the demo host" >&2; exit 1; }
SHOT="$WORK/session-window.png"
"$BUILD/bin/screengrab" "$SHOT" --settle "${ZAV_SETTLE_MS:-4000}"
echo "Screenshot of the session window: $SHOT"
