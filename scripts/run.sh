#!/usr/bin/env bash
# Installs what is missing, builds, and runs the start centre on a demonstration installation:
# the host simulator serves the screens of tools/hostsim/demo on a loopback port, and the start
# centre starts with one profile whose host is that port and whose GUI-session plug-in starts
# automatically. The installation lies outside the tree (BasePath: $ZAV_RUN_DIR, else
# ~/.local/share/zav-demo): its settings file RUVERE/CONFIGS/Marvolt_CFG.xml, its language file and
# PROFILES/. The demo user comes from ZAV_USERNAME and ZAV_PASSWORD (default demo/demo), never from
# the command line. Extra arguments go to the start centre (-OverrideAutoStart: only its window).
#
# On a desktop the windows open. Without a display (no DISPLAY, or ZAV_HEADLESS=1) everything runs
# under Xvfb, a screenshot is written and its path printed (the session window after the logon, or
# with -OverrideAutoStart the start centre's window), and the programs end. ZAV_DEMO_FIRST=form.xml
# makes the demo host answer the logon with its form instead of the main menu.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DZAV_BUILD_TESTS=ON >/dev/null
cmake --build "$BUILD_DIR" --target Marvolt Hostlet Scenor marvolt_installation hostsim screengrab
BUILD=$(cd "$BUILD_DIR" && pwd)
WORK=${ZAV_RUN_DIR:-$HOME/.local/share/zav-demo}
mkdir -p "$WORK"

HEADLESS=${ZAV_HEADLESS:-}
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then HEADLESS=1; fi

# Under Xvfb the script runs itself once more inside the virtual display.
if [ -n "$HEADLESS" ] && [ -z "${ZAV_IN_XVFB:-}" ]; then
  export ZAV_IN_XVFB=1 ZAV_HEADLESS=1
  unset QT_QPA_PLATFORM
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

# Only the start centre's window: no plug-in starts, so no logon is awaited.
WINDOW_ONLY=
for arg in "$@"; do
  case "${arg,,}" in -overrideautostart | -overrideautostart=*) WINDOW_ONLY=1 ;; esac
done

# The demo host on a free port; its first line names the port. Its file server hands out the
# installation's keyboard layouts and the pictures of their keys, as a host does.
HOSTLOG="$WORK/hostsim.log"
: >"$HOSTLOG"
mkdir -p "$WORK/HOSTFILES/KEYBOARD"
cp "$ROOT"/tools/hostsim/demo/files/*.png "$WORK/HOSTFILES/"
cp "$ROOT"/PLUGINS/Scenor/XML/Keyboard_alpha.xml "$ROOT"/PLUGINS/Scenor/XML/Keyboard_num.xml "$WORK/HOSTFILES/KEYBOARD/"
DEMOARGS=(--demo "$ROOT/tools/hostsim/demo" --files "$WORK/HOSTFILES" --port 0)
# ZAV_DEMO_FIRST=form.xml: the logon shows the form instead of the main menu.
if [ -n "${ZAV_DEMO_FIRST:-}" ]; then DEMOARGS+=(--demo-first "$ZAV_DEMO_FIRST"); fi
"$BUILD/bin/hostsim" "${DEMOARGS[@]}" >"$HOSTLOG" 2>&1 &
HOSTPID=$!
STARTCENTREPID=
cleanup() {
  if [ -n "$STARTCENTREPID" ]; then
    # The plug-in loaders the start centre started, then the start centre itself.
    pkill -P "$STARTCENTREPID" 2>/dev/null || true
    kill "$STARTCENTREPID" 2>/dev/null || true
  fi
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

# The demo installation: one profile "Demo" (version DEMO) on the demo host, the default one,
# with the GUI session from the program folder's PLUGINS/Scenor, started automatically. The host's
# port changes with every run, so the settings file is written anew; profiles and logs stay.
mkdir -p "$WORK/RUVERE/CONFIGS" "$WORK/RUVERE/LANG" "$WORK/PROFILES/DemoDEMO"
cp "$ROOT/LANG/zav_enu.xml" "$WORK/RUVERE/LANG/zav_enu.xml"
# The profile's object catalogue, which the session reads with its first display.
cp "$ROOT/scripts/demo/objects.xml" "$WORK/PROFILES/DemoDEMO/objects.xml"
cat >"$WORK/RUVERE/CONFIGS/Marvolt_CFG.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <General>
    <Language>ENU</Language>
    <MSIUpdate>false</MSIUpdate>
    <Device>%COMPUTERNAME%</Device>
  </General>
  <Profiles>
    <DemoDEMO>
      <Profilname>Demo</Profilname>
      <Version>DEMO</Version>
      <System>AS400</System>
      <MLTSRVHOST1>127.0.0.1</MLTSRVHOST1>
      <MLTSRVPORT1>$PORT</MLTSRVPORT1>
      <DefaultProfile>true</DefaultProfile>
      <Language>ENU</Language>
      <Plugins>
        <Scenor01>
          <FilePath>PLUGINS/Scenor/Scenor.so</FilePath>
          <AutoStart>true</AutoStart>
          <ServiceMode>false</ServiceMode>
          <Name>GUI session</Name>
          <InternalName>Scenor</InternalName>
          <Version>1.6</Version>
          <InternalVersion>01.06.10.24</InternalVersion>
          <PluginInfo>The screens of the demo host</PluginInfo>
          <InstanceLabel>Session</InstanceLabel>
          <PluginType>GUI</PluginType>
        </Scenor01>
      </Plugins>
    </DemoDEMO>
  </Profiles>
</ROOT>
EOF
chmod 600 "$WORK/RUVERE/CONFIGS/Marvolt_CFG.xml"
# Phrases of an earlier run are asked for again, so that the demo's wording shows.
rm -rf "$WORK/PROFILES/DemoDEMO/LANG"

export ZAV_USERNAME=${ZAV_USERNAME:-demo}
export ZAV_PASSWORD=${ZAV_PASSWORD:-demo}
STARTCENTRE=("$BUILD/bin/Marvolt" "-BasePath=$WORK" "$@")

if [ -z "${ZAV_IN_XVFB:-}" ]; then
  "${STARTCENTRE[@]}"
  exit $?
fi

mkdir -p "$WORK/RUVERE/LOGS"
"${STARTCENTRE[@]}" >"$WORK/RUVERE/LOGS/marvolt.out" 2>&1 &
STARTCENTREPID=$!
if [ -n "$WINDOW_ONLY" ]; then
  SHOT="$WORK/start-centre.png"
  "$BUILD/bin/screengrab" "$SHOT" --title "Zavira Vodev Everer" --settle "${ZAV_SETTLE_MS:-2000}"
  echo "Screenshot of the start centre: $SHOT"
  exit 0
fi
for _ in $(seq 1 300); do
  grep -q "logon of" "$HOSTLOG" && break
  kill -0 "$STARTCENTREPID" 2>/dev/null || { echo "run: the start centre ended early" >&2; cat "$WORK/RUVERE/LOGS/marvolt.out" >&2; exit 1; }
  sleep 0.1
done
grep -q "logon of" "$HOSTLOG" || { echo "run: no logon reached the demo host" >&2; exit 1; }
SHOT="$WORK/session-window.png"
"$BUILD/bin/screengrab" "$SHOT" --settle "${ZAV_SETTLE_MS:-4000}"
echo "Screenshot of the session window: $SHOT"
