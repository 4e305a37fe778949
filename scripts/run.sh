#!/usr/bin/env bash
# Installs what is missing, builds, and runs the start centre on a demonstration installation:
# the host simulator serves, on one loopback port, everything the programs of the demo profile ask
# a host for (tools/hostsim/demo: screens, phrases, print jobs, transport tables, monitor pages,
# map tiles), and the start centre starts with one profile whose host is that port. The profile
# lists every session plug-in; the GUI session starts automatically, ZAV_DEMO_START=<plug-in>
# (Typhor, Trafolen, Vigilor, Journex, Brivant; or a list separated by commas) starts others as
# well. The installation lies outside the tree (BasePath: $ZAV_RUN_DIR, else
# ~/.local/share/zav-demo): its settings file RUVERE/CONFIGS/Marvolt_CFG.xml, its language file,
# PROFILES/ with the plug-ins' settings and logs, PRINTED/ (the print manager's results) and FTP/
# (the file transmission's server folder). The demo user comes from ZAV_USERNAME and
# ZAV_PASSWORD (default demo/demo), never from the command line. Extra arguments go to the start
# centre (-OverrideAutoStart: only its window).
#
# Devices of the device screen: a serial scale on a pseudo-terminal (socat, its weight in
# tools/hostsim/demo/devices/weight.txt) and an FTP server on loopback (python3-pyftpdlib).
#
# On a desktop the windows open. Without a display (no DISPLAY, or ZAV_HEADLESS=1) everything runs
# under Xvfb, a screenshot is written and its path printed (the session window after the logon, or
# with -OverrideAutoStart the start centre's window), and the programs end. ZAV_DEMO_FIRST=<screen
# file> makes the demo host answer the logon with that screen instead of the main menu;
# ZAV_DEMO_EXIT=close makes it answer a session's exit request by closing the connection.
# ZAV_DEMO_SHOTS=all (under Xvfb) writes a screenshot of every program's window and of every demo
# screen into the installation folder's SHOTS/ and ends (=screens or =programs: only those). The
# programs of such a run start from a clean state: an installation of their own in
# /tmp/zav-demo-pictures/ (settings, logs), made anew at every picture run. Each picture shows its
# program's window alone (screengrab raises it and checks the windows over it); a picture that
# cannot is not written, and the run ends with exit code 1.
#
# The build: only the demo's programs, in build/ (BUILD_DIR), configured with the options of
# scripts/test.sh, so that after the test command nothing is built anew and either may run first.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEMO=$ROOT/tools/hostsim/demo
PLUGINS=(Scenor Typhor Trafolen Vigilor Journex Brivant)

START_LIST=()
if [ -n "${ZAV_DEMO_START:-}" ]; then
  IFS=', ' read -r -a START_LIST <<<"$ZAV_DEMO_START"
  for wanted in "${START_LIST[@]}"; do
    known=
    for name in "${PLUGINS[@]}"; do [ "${wanted,,}" = "${name,,}" ] && known=1; done
    [ -n "$known" ] || { echo "run: ZAV_DEMO_START names no plug-in of the demo: $wanted (${PLUGINS[*]})" >&2; exit 2; }
  done
fi

if [ -z "${ZAV_IN_XVFB:-}" ]; then
  bash scripts/install-deps.sh
  BUILD_DIR=${BUILD_DIR:-build}
  # The test command's options: other options in the same folder would change compile flags and
  # rebuild what it built. The tests are configured here, not built.
  cmake -S . -B "$BUILD_DIR" -G Ninja -DZAV_BUILD_TESTS=ON >/dev/null
  cmake --build "$BUILD_DIR" --target Marvolt Hostlet marvolt_installation hostsim screengrab "${PLUGINS[@]}" \
    Setterly GADREL DIAGREL Cartolo
  export BUILD_DIR
fi
BUILD=$(cd "${BUILD_DIR:-build}" && pwd)
WORK=${ZAV_RUN_DIR:-$HOME/.local/share/zav-demo}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
SHOTS=$WORK/SHOTS
# Pictures come from a clean state: the programs of a picture run keep their settings (window
# sizes and layouts), profiles and logs in an installation of their own, made anew at every such
# run; the user's installation stays as it is, and the pictures go into its SHOTS/.
# That installation lies in a fixed folder, the same on every machine, as the pictures show its
# paths (the print manager names the folder its documents go to): no home or user name of the
# machine that took them. Where another user holds that folder, the run takes one of its own.
if [ -n "${ZAV_DEMO_SHOTS:-}" ] && [ -n "${ZAV_IN_XVFB:-}" ]; then
  SHOTS_WORK=/tmp/zav-demo-pictures
  rm -rf "$SHOTS_WORK" 2>/dev/null || true
  if ! mkdir -m 700 "$SHOTS_WORK" 2>/dev/null || [ -L "$SHOTS_WORK" ] || [ ! -O "$SHOTS_WORK" ]; then
    SHOTS_WORK=$(mktemp -d "${TMPDIR:-/tmp}/zav-demo-pictures.XXXXXXXX")
  fi
  WORK=$SHOTS_WORK
fi

HEADLESS=${ZAV_HEADLESS:-}
if [ -z "${DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then HEADLESS=1; fi
if [ -n "${ZAV_DEMO_SHOTS:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then HEADLESS=1; fi

# Under Xvfb the script runs itself once more inside a virtual display of its own. The X server
# picks a free display number itself (-displayfd), so that runs side by side never meet on one;
# it keeps going when the last program of a picture closes (-noreset), where a reset would turn
# away the next program; and it admits only the holder of this run's cookie. The programs start
# once the display answers.
if [ -n "$HEADLESS" ] && [ -z "${ZAV_IN_XVFB:-}" ]; then
  XVFB_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zav-xvfb.XXXXXXXX")
  XVFBPID=
  end_xvfb() {
    if [ -n "$XVFBPID" ]; then
      kill "$XVFBPID" 2>/dev/null || true
      wait "$XVFBPID" 2>/dev/null || true
    fi
    rm -rf "$XVFB_DIR"
  }
  trap end_xvfb EXIT
  trap 'exit 130' INT TERM
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  # The server takes every cookie of its file, whatever display the entry names.
  xauth -q -f "$XVFB_DIR/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
  # The file is there before the server starts: the loop below may read it before the
  # background job has opened it.
  : >"$XVFB_DIR/display"
  Xvfb -displayfd 3 -auth "$XVFB_DIR/server" -noreset -nolisten tcp -screen 0 1280x800x24 \
    3>"$XVFB_DIR/display" 2>"$XVFB_DIR/xvfb.log" &
  XVFBPID=$!
  number=
  for _ in $(seq 1 200); do
    if [ "$(wc -l <"$XVFB_DIR/display")" -ge 1 ]; then
      number=$(head -n 1 "$XVFB_DIR/display" | tr -dc 0-9)
      break
    fi
    kill -0 "$XVFBPID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$number" ] || { echo "run: Xvfb did not start" >&2; cat "$XVFB_DIR/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$number" XAUTHORITY="$XVFB_DIR/client"
  # The programs' runtime folder, where none is set: private to this run, gone with it.
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    mkdir -m 700 "$XVFB_DIR/runtime"
    export XDG_RUNTIME_DIR="$XVFB_DIR/runtime"
  fi
  xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie" 2>/dev/null
  export ZAV_IN_XVFB=1 ZAV_HEADLESS=1
  unset QT_QPA_PLATFORM
  status=0
  bash "$0" "$@" || status=$?
  exit "$status"
fi

# Waits until the display answers (at most 10 s), before a program that needs it starts.
wait_for_display() {
  [ -n "${ZAV_IN_XVFB:-}" ] || return 0
  for _ in $(seq 1 100); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "run: the display $DISPLAY does not answer" >&2
  return 1
}

# Only the start centre's window: no plug-in starts, so no logon is awaited.
WINDOW_ONLY=
for arg in "$@"; do
  case "${arg,,}" in -overrideautostart | -overrideautostart=*) WINDOW_ONLY=1 ;; esac
done

# What this script starts, ended on the way out: the start centre (which ends its plug-in
# loaders on SIGTERM, and the loaders that still run are ended by their process ids), the demo
# host and the device simulators.
HOSTPID=
SCALEPID=
FTPPID=
STARTCENTREPID=
stop_start_centre() {
  [ -n "$STARTCENTREPID" ] || return 0
  local loaders
  loaders=$(pgrep -P "$STARTCENTREPID" 2>/dev/null || true)
  kill "$STARTCENTREPID" 2>/dev/null || true
  for _ in $(seq 1 100); do
    kill -0 "$STARTCENTREPID" 2>/dev/null || break
    sleep 0.1
  done
  wait "$STARTCENTREPID" 2>/dev/null || true
  STARTCENTREPID=
  # Each loader ends its plug-in when its start centre has ended (the print manager its jobs and
  # its formatting workers, in order); one that is still there after 20 s gets a SIGTERM.
  local left
  for _ in $(seq 1 200); do
    left=
    for pid in $loaders; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  for pid in $loaders; do kill "$pid" 2>/dev/null || true; done
  # A loader still there after its SIGTERM (a plug-in in a modal dialog) is ended by force.
  for _ in $(seq 1 50); do
    local left=
    for pid in $loaders; do kill -0 "$pid" 2>/dev/null && left=1; done
    [ -n "$left" ] || return 0
    sleep 0.1
  done
  for pid in $loaders; do kill -KILL "$pid" 2>/dev/null || true; done
}
stop_host() {
  [ -n "$HOSTPID" ] || return 0
  kill "$HOSTPID" 2>/dev/null || true
  wait "$HOSTPID" 2>/dev/null || true
  HOSTPID=
}
cleanup() {
  stop_start_centre
  stop_host
  for pid in $SCALEPID $FTPPID; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 130' INT TERM

LOGS=$WORK/RUVERE/LOGS
mkdir -p "$LOGS" "$WORK/DEVICES" "$WORK/FTP" "$WORK/PRINTED" "$SHOTS"

# The scale: socat joins a pseudo-terminal (the port the scale element opens) to the scale script.
DEMOVALUES=()
if command -v socat >/dev/null; then
  rm -f "$WORK/DEVICES/scale"
  socat "PTY,link=$WORK/DEVICES/scale,raw,echo=0" "EXEC:bash $DEMO/devices/scale.sh" 2>"$LOGS/scale.log" &
  SCALEPID=$!
  for _ in $(seq 1 50); do [ -e "$WORK/DEVICES/scale" ] && break; sleep 0.1; done
  # The screen names it inside the demo's folder, which the script prints: the same words on
  # every machine (and in the README's pictures).
  [ -e "$WORK/DEVICES/scale" ] && DEMOVALUES+=(--demo-value "SCALE_PORT=$WORK/DEVICES/scale"
                                               --demo-value "SCALE_NAME=DEVICES/scale")
fi
# The FTP server of the file transmission, on a free loopback port (user demo, password demo).
if /usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null; then
  FTPPORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  /usr/bin/python3 -m pyftpdlib -i 127.0.0.1 -p "$FTPPORT" -u demo -P demo -w -d "$WORK/FTP" >"$LOGS/ftp.log" 2>&1 &
  FTPPID=$!
  DEMOVALUES+=(--demo-value "FTP_PORT=$FTPPORT")
fi

# The demo host on a free port; its first line names the port. Its file server hands out the
# installation's keyboard layouts, the pictures of their keys and the function icons, as a host does.
HOSTLOG="$LOGS/hostsim.log"
mkdir -p "$WORK/HOSTFILES/KEYBOARD"
cp "$DEMO"/files/*.png "$WORK/HOSTFILES/"
cp "$DEMO"/files/*.xml "$WORK/HOSTFILES/" 2>/dev/null || true
cp "$ROOT"/PLUGINS/Scenor/XML/Keyboard_alpha.xml "$ROOT"/PLUGINS/Scenor/XML/Keyboard_num.xml "$WORK/HOSTFILES/KEYBOARD/"
PORT=
start_host() {
  local args=(--demo "$DEMO" --files "$WORK/HOSTFILES" --port "${PORT:-0}" "${DEMOVALUES[@]}")
  if [ -n "${1:-}" ]; then args+=(--demo-first "$1"); fi
  if [ "${ZAV_DEMO_EXIT:-}" = close ]; then args+=(--demo-exit-close); fi
  : >"$HOSTLOG"
  "$BUILD/bin/hostsim" "${args[@]}" >"$HOSTLOG" 2>&1 &
  HOSTPID=$!
  local port=
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$HOSTLOG" | head -n 1)
    [ -n "$port" ] && break
    kill -0 "$HOSTPID" 2>/dev/null || { cat "$HOSTLOG" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$port" ] || { echo "run: the demo host did not start" >&2; exit 1; }
  PORT=$port
}

# The title of a plug-in's window (its program name).
plugin_title() {
  case "$1" in
    Typhor) echo "Vovevovivaru" ;; Trafolen) echo "Transport Control System" ;; Vigilor) echo "System Monitor" ;;
    Journex) echo "Log Viewer" ;; Brivant) echo "Analytics Portal" ;; *) echo "" ;;
  esac
}

# The plug-in file of a session plug-in in the program folder.
plugin_file() { echo "PLUGINS/$1/$1.so"; }
plugin_label() {
  case "$1" in
    Scenor) echo "GUI session" ;; Typhor) echo "Print manager" ;; Trafolen) echo "Transport control" ;;
    Vigilor) echo "System monitor" ;; Journex) echo "Log viewer" ;; Brivant) echo "Analytics portal" ;;
  esac
}
plugin_info() {
  case "$1" in
    Scenor) echo "The screens of the demo host" ;; Typhor) echo "Prints the jobs of the output queue DEMOQ" ;;
    Trafolen) echo "The transport network of the demo host" ;; Vigilor) echo "The demo host's monitoring pages" ;;
    Journex) echo "The logs of this installation" ;; Brivant) echo "Analyses of the demo host" ;;
  esac
}

# The demo installation: one profile "Demo" (version DEMO) on the demo host, the default one, with
# every session plug-in of the program folder's PLUGINS/<name>/; the GUI session and the plug-ins
# named by ZAV_DEMO_START start automatically. The system monitor's server is the demo host, as the
# start centre keeps it from the host's answer (written here, so that a monitor started at once
# finds it). The host's port changes with every run, so the
# settings file is written anew; profiles and logs stay.
write_installation() {
  local autostart=("$@")
  local profile=$WORK/PROFILES/DemoDEMO
  local name wanted
  mkdir -p "$WORK/RUVERE/CONFIGS" "$WORK/RUVERE/LANG" "$profile/CONFIG"
  cp "$ROOT/LANG/zav_enu.xml" "$WORK/RUVERE/LANG/zav_enu.xml"
  {
    cat <<EOF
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
      <Server>
        <LOGCOLAPP>
          <Path>http://127.0.0.1:$PORT/</Path>
        </LOGCOLAPP>
      </Server>
      <Plugins>
EOF
    for name in "${PLUGINS[@]}"; do
      local auto=false
      for wanted in "${autostart[@]}"; do [ "${wanted,,}" = "${name,,}" ] && auto=true; done
      cat <<EOF
        <${name}01>
          <FilePath>$(plugin_file "$name")</FilePath>
          <AutoStart>$auto</AutoStart>
          <ServiceMode>false</ServiceMode>
          <Name>$(plugin_label "$name")</Name>
          <InternalName>$name</InternalName>
          <Version>1.6</Version>
          <InternalVersion>01.06.10.24</InternalVersion>
          <PluginInfo>$(plugin_info "$name")</PluginInfo>
          <InstanceLabel>Demo</InstanceLabel>
          <PluginType>GUI</PluginType>
        </${name}01>
EOF
    done
    cat <<EOF
      </Plugins>
    </DemoDEMO>
  </Profiles>
</ROOT>
EOF
  } >"$WORK/RUVERE/CONFIGS/Marvolt_CFG.xml"
  chmod 600 "$WORK/RUVERE/CONFIGS/Marvolt_CFG.xml"
  # The print manager: a print manager "DEMO" on the host's output queues, one FOP worker of each
  # generation, the results copied into PRINTED/.
  cat >"$profile/CONFIG/Typhor_CFG.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <Instances>
    <Typhor01>
      <StartType>Typhor</StartType>
      <PRTMNGName>DEMO</PRTMNGName>
      <FOPNumber>1</FOPNumber>
      <FOPNumberGen2>1</FOPNumberGen2>
      <CpyToDir>$WORK/PRINTED</CpyToDir>
      <SaveJobLogOutputPath>$WORK/PRINTED</SaveJobLogOutputPath>
    </Typhor01>
  </Instances>
</ROOT>
EOF
  # Transport control: the demo company 1/20 of the host tables and its hall, as a user left them.
  cat >"$profile/CONFIG/Trafolen_CFG.xml" <<EOF
<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <konzern>1  20 </konzern>
  <quadrant>Q001</quadrant>
  <CalculationLogEnabled>true</CalculationLogEnabled>
  <CalculationLogPath>$profile/LOGS/calculation.log</CalculationLogPath>
</ROOT>
EOF
  # The plug-ins read their texts from the profile's language file; the session asks the host for
  # its phrases at every start and adds them, so the demo's wording shows.
  rm -rf "$profile/LANG"
  mkdir -p "$profile/LANG"
  cp "$ROOT/LANG/zav_enu.xml" "$profile/LANG/zav_enu.xml"
}

export ZAV_USERNAME=${ZAV_USERNAME:-demo}
export ZAV_PASSWORD=${ZAV_PASSWORD:-demo}
STARTCENTRE=("$BUILD/bin/Marvolt" "-BasePath=$WORK")

say_where() {
  echo "Demo installation: $WORK"
  echo "  logs: $LOGS and $WORK/PROFILES/DemoDEMO/LOGS; print results: $WORK/PRINTED; screenshots: $SHOTS"
  echo "  demo host: 127.0.0.1:$PORT (log $HOSTLOG); demo files: $DEMO"
}

start_host "${ZAV_DEMO_FIRST:-}"
write_installation Scenor "${START_LIST[@]}"

if [ -z "${ZAV_IN_XVFB:-}" ]; then
  say_where
  echo "  to end the demo: File > Exit in the start centre (with programs open, answer Yes to close"
  echo "  them, then File > Exit once more), or press Ctrl+C here"
  "${STARTCENTRE[@]}" "$@" &
  STARTCENTREPID=$!
  wait "$STARTCENTREPID" || true
  STARTCENTREPID=
  exit 0
fi

# --- under Xvfb ---------------------------------------------------------------------------------

# Presses a key in the session's window once it shows (its title ends with the session's name), as
# a user does: the device screen's F8 weighs.
press_in_session() {
  command -v xdotool >/dev/null || return 0
  local key=$1 window=
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name " - Viskor" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || return 0
  sleep 2
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
  xdotool key "$key"
}

# The pictures that could not be taken of their window alone (or not at all): the run fails.
FAILED_SHOTS=()
# Writes the picture of the window whose title contains the text: screengrab raises it and checks
# that no window of another program lies over it before and after the picture, else writes none.
# Its line names the window it took; a window whose title lacks the text fails the picture too.
grab() {
  local shot=$1 title=$2 settle=$3 timeout=$4 said status=0
  said=$("$BUILD/bin/screengrab" "$shot" --window "$title" --settle "$settle" --timeout "$timeout" 2>&1) || status=$?
  echo "$said" >>"$LOGS/screengrab.log"
  if [ "$status" -ne 0 ] || ! grep -q "\".*${title}.*\", alone\$" <<<"$said"; then
    rm -f "$shot"
    FAILED_SHOTS+=("$(basename "$shot")")
    echo "run: no picture of the window \"$title\" alone for $(basename "$shot"): $(tail -n 1 <<<"$said")" >&2
  fi
}

# Starts the start centre, waits for a window whose title contains the text and writes its picture.
shoot() {
  local shot=$1 title=$2 settle=${3:-${ZAV_SETTLE_MS:-4000}}
  shift 3 || true
  wait_for_display
  "${STARTCENTRE[@]}" "$@" >>"$LOGS/marvolt.out" 2>&1 &
  STARTCENTREPID=$!
  grab "$shot" "$title" "$settle" 60
}

# Waits until the print manager has reported every job of the demo's output queue done: the demo
# host prints a line for each job whose end the print manager reports (at most 4 minutes, a
# first start of the formatting workers' Java included).
wait_for_print_jobs() {
  local wanted done
  wanted=$(find "$DEMO/print" -maxdepth 1 -name '*.xml' | wc -l)
  for _ in $(seq 1 1200); do
    done=$(sed -n 's/^print job \([^ ]*\) of .* ended .*/\1/p' "$HOSTLOG" | sort -u | wc -l)
    [ "$done" -ge "$wanted" ] && return 0
    kill -0 "$STARTCENTREPID" 2>/dev/null || break
    sleep 0.2
  done
  echo "run: the print manager did not report the demo's $wanted print jobs done (see $HOSTLOG)" >&2
  return 1
}

# The logon dialog of transport control, filled in as a user does (xdotool types into it). The
# dialog is found by its own title, shown: transport control's main window, made (hidden) before
# it, carries the program's name too. Returns non-zero when the dialog never showed or is still
# there 30 s after the logon was typed: the picture would show the dialog, not transport control.
transport_logon() {
  local dialog="^Log on - Transport Control System\$" window=
  command -v xdotool >/dev/null || { echo "run: xdotool is missing: transport control was not logged on" >&2; return 1; }
  for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name "$dialog" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$STARTCENTREPID" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "run: transport control's logon dialog did not show" >&2; return 1; }
  sleep 1
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window" 2>/dev/null || true
  xdotool type --delay 20 "$ZAV_USERNAME"
  xdotool key Tab
  xdotool type --delay 20 "$ZAV_PASSWORD"
  xdotool key Return
  for _ in $(seq 1 150); do
    xdotool search --onlyvisible --name "$dialog" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  echo "run: transport control's logon dialog is still open 30 s after the logon was typed" >&2
  return 1
}

: >"$LOGS/marvolt.out"
SHOTS_WANTED=${ZAV_DEMO_SHOTS:-}
if [ -n "$SHOTS_WANTED" ]; then
  say_where
  if [ "$SHOTS_WANTED" != "programs" ]; then
    # The start centre's window with the demo profile.
    echo "shooting the start centre"
    shoot "$SHOTS/start-centre.png" "Zavira Vodev Everer" 2000 -OverrideAutoStart
    stop_start_centre
    # Every screen of the demo, each as the first screen after the logon.
    for screen in main-menu.xml $(sed -n 's/.*demoScreen="\([^"]*\)".*/\1/p' "$DEMO/main-menu.xml"); do
      echo "shooting the screen $screen"
      stop_host
      start_host "$screen"
      write_installation Scenor
      presser=
      if [ "$screen" = devices.xml ]; then
        press_in_session F8 &
        presser=$!
      fi
      shoot "$SHOTS/screen-${screen%.xml}.png" " - Viskor" 6000
      [ -z "$presser" ] || wait "$presser" || true
      stop_start_centre
    done
    stop_host
    start_host
  fi
  # Every other program, started automatically with the session left out.
  [ "$SHOTS_WANTED" = "screens" ] && exit 0
  for name in Typhor Trafolen Vigilor Journex Brivant; do
    echo "shooting $(plugin_label "$name")"
    write_installation "$name"
    case "$name" in
      Trafolen)
        wait_for_display
        "${STARTCENTRE[@]}" >>"$LOGS/marvolt.out" 2>&1 &
        STARTCENTREPID=$!
        if transport_logon; then
          grab "$SHOTS/program-$name.png" "$(plugin_title "$name")" 5000 30
        else
          FAILED_SHOTS+=("program-$name.png")
        fi
        ;;
      Typhor)
        # The print manager is pictured with the demo's jobs done, and ends after them: an end
        # in the middle of a job would cut it.
        wait_for_display
        "${STARTCENTRE[@]}" >>"$LOGS/marvolt.out" 2>&1 &
        STARTCENTREPID=$!
        if wait_for_print_jobs; then
          grab "$SHOTS/program-$name.png" "$(plugin_title "$name")" 2000 60
        else
          FAILED_SHOTS+=("program-$name.png")
        fi
        ;;
      *) shoot "$SHOTS/program-$name.png" "$(plugin_title "$name")" 6000 ;;
    esac
    stop_start_centre
  done
  echo "Screenshots of every program and demo screen: $SHOTS"
  ls "$SHOTS"
  if [ ${#FAILED_SHOTS[@]} -gt 0 ]; then
    echo "run: ${#FAILED_SHOTS[@]} picture(s) without their window alone: ${FAILED_SHOTS[*]} (see $LOGS/screengrab.log)" >&2
    exit 1
  fi
  exit 0
fi

say_where
wait_for_display
"${STARTCENTRE[@]}" "$@" >>"$LOGS/marvolt.out" 2>&1 &
STARTCENTREPID=$!
if [ -n "$WINDOW_ONLY" ]; then
  SHOT="$WORK/start-centre.png"
  "$BUILD/bin/screengrab" "$SHOT" --window "Zavira Vodev Everer" --settle "${ZAV_SETTLE_MS:-2000}"
  echo "Screenshot of the start centre: $SHOT"
  exit 0
fi
for _ in $(seq 1 300); do
  grep -q "logon of" "$HOSTLOG" && break
  kill -0 "$STARTCENTREPID" 2>/dev/null || { echo "run: the start centre ended early" >&2; cat "$LOGS/marvolt.out" >&2; exit 1; }
  sleep 0.1
done
grep -q "logon of" "$HOSTLOG" || { echo "run: no logon reached the demo host" >&2; exit 1; }
SHOT="$WORK/session-window.png"
"$BUILD/bin/screengrab" "$SHOT" --window " - Viskor" --settle "${ZAV_SETTLE_MS:-4000}"
echo "Screenshot of the session window: $SHOT"
