#!/usr/bin/env bash
# Installs what is missing, builds, and starts the plug-in loader with the demonstration GUI
# plug-in of the test tree (the start centre that normally starts it is not built yet).
# Needs a display; set QT_QPA_PLATFORM=offscreen to run it headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DZAV_BUILD_TESTS=ON
cmake --build "$BUILD_DIR" --target Hostlet tstguiplugin
WORK=${ZAV_RUN_DIR:-$HOME/.local/share/zav-demo}
mkdir -p "$WORK/log"
exec "$BUILD_DIR/bin/Hostlet" -PluginFileName=tstguiplugin \
  "-RUVEREPluginPath=$PWD/$BUILD_DIR/tests/hostlet-plugins" \
  -InstanceKey=A -StartMode=INSTANCE \
  "-GlobalConfigFile=$WORK/Marvolt_CFG.xml" -GlobalConfigKey=Profile1 \
  "-InstanceConfigPath=$WORK" "-InstanceLogPath=$WORK/log" "-ProfilePath=$WORK" \
  -ConfigPrefix=Demo -Language=ENU "$@"
