#!/usr/bin/env bash
# Builds the Debian package of the installation from a build folder (cpack -G DEB) and checks it:
# every program, plug-in and file of the program folder is in it, nothing of the tests or tools
# is, nothing above /opt/zavira is claimed, the programs find their libraries relative to their own
# folder, its start centre runs in installer-update mode, the Debian packages it needs are declared,
# and (as root) it installs into an empty scratch root and removes from it, leaving /opt.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
OUT="$BUILD/package"
rm -rf "$OUT"
mkdir -p "$OUT"
(cd "$BUILD" && cpack -G DEB -B "$OUT" >"$OUT/cpack.log" 2>&1) || { cat "$OUT/cpack.log" >&2; exit 1; }
DEB=$(ls "$OUT"/*.deb)
FAILED=0
fail() { echo "check-package: $*" >&2; FAILED=1; }

LIST=$(dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's#^\./#/#; s#/$##')
P=/opt/zavira/RUVERE
for f in Marvolt Hostlet Renovel Daemonet Stewardo libDuravo.so.1 libZAVWIDGETPARSER.so.1 libzavwndmod.so.1 \
  libzavwndweb.so libzavxslengine.so libuserprofile.so libZAVVOG.so zavicons.bin templateDynDSP.xml objects.xml \
  ZAVPLUGIN_CFG.xml parameter_config.xml LANG/zav_enu.xml \
  PLUGINS/Scenor/Scenor.so PLUGINS/Typhor/Typhor.so PLUGINS/Typhor/Setterly PLUGINS/Typhor/FOPLIBS/setterly.jar \
  PLUGINS/Typhor/images PLUGINS/Trafolen/Trafolen.so PLUGINS/Vigilor/Vigilor.so PLUGINS/Journex/Journex.so \
  PLUGINS/Brivant/Brivant.so PLUGINS/Brivant/libTivanel.so \
  libGadrel.so.1 plugins/GADREL.so plugins/libDIAGREL.so plugins/libCartolo.so plugins/libTivanel.so; do
  grep -qx "$P/$f" <<<"$LIST" || fail "missing $P/$f"
done
# Every plug-in the catalogue offers lies in its folder.
for name in $(sed -n 's/.*<Plugin name="\([^"]*\)".*/\1/p' Marvolt/ZAVPLUGIN_CFG.xml); do
  grep -qx "$P/PLUGINS/$name/$name.so" <<<"$LIST" || fail "the catalogue offers $name, the package has no PLUGINS/$name/$name.so"
done
# The package owns its folder and what lies below it, never a folder above it (dpkg would remove
# /opt together with the package).
ABOVE=$(dpkg-deb -c "$DEB" | awk '{print $6}' | grep -vE '^\./opt/zavira/' || true)
[ -z "$ABOVE" ] || fail "entries above /opt/zavira: $(tr '\n' ' ' <<<"$ABOVE")"
# Nothing of the tests and tools.
if grep -E '/(tst_|fake|hostsim|screengrab|zaviconsgen|bench_)[^/]*$|/tests/|hostlet-plugins' <<<"$LIST"; then
  fail "test or tool files in the package"
fi

# No file refers to the build folder for its libraries.
EXTRACT="$OUT/root"
dpkg-deb -x "$DEB" "$EXTRACT"
while IFS= read -r -d '' file; do
  if readelf -h "$file" >/dev/null 2>&1; then
    if readelf -d "$file" | grep -E 'R(UN)?PATH' | grep -q "$BUILD"; then
      fail "$file refers to the build folder for its libraries"
    fi
  fi
done < <(find "$EXTRACT" -type f -print0)
# The package updates the installation: its start centre runs in installer-update mode.
grep -q '<MSIUpdate>true</MSIUpdate>' "$EXTRACT$P/parameter_config.xml" 2>/dev/null \
  || fail "$P/parameter_config.xml does not switch on the installer-update mode (MSIUpdate)"
rm -rf "$EXTRACT"

# Installed into an empty root and removed again (as root: dpkg sets the files' owners), the
# package makes /opt where it is missing and leaves it behind, empty.
if [ "$(id -u)" -eq 0 ]; then
  ROOT="$OUT/dpkg-root"
  mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates" "$ROOT/var/lib/dpkg/triggers"
  : >"$ROOT/var/lib/dpkg/status"
  DPKG=(dpkg --root="$ROOT" --force-depends --force-script-chrootless --force-unsafe-io)
  if ! "${DPKG[@]}" -i "$DEB" >"$OUT/dpkg.log" 2>&1; then
    fail "the package does not install into an empty root: $(tail -n 3 "$OUT/dpkg.log")"
  elif [ ! -x "$ROOT$P/Marvolt" ]; then
    fail "installed into an empty root, the package has no $P/Marvolt"
  elif ! "${DPKG[@]}" -r "$(dpkg-deb -f "$DEB" Package)" >>"$OUT/dpkg.log" 2>&1; then
    fail "the package does not remove: $(tail -n 3 "$OUT/dpkg.log")"
  elif [ ! -d "$ROOT/opt" ] || [ -n "$(ls -A "$ROOT/opt")" ]; then
    fail "removing the package left /opt as: $(ls -dA "$ROOT/opt" "$ROOT"/opt/* 2>&1 | tr '\n' ' ')"
  fi
  rm -rf "$ROOT"
else
  echo "check-package: not root, the package is not installed into an empty root"
fi

DEPENDS=$(dpkg-deb -f "$DEB" Depends)
for package in libqt5widgets5 libqt5webkit5 libcups2 libqpdf libxerces-c libexpat1 default-jre-headless libfop-java; do
  grep -q "$package" <<<"$DEPENDS" || fail "no dependency on $package (Depends: $DEPENDS)"
done

[ "$FAILED" -eq 0 ] || exit 1
echo "check-package: $(basename "$DEB") ($(grep -c . <<<"$LIST") entries) checked"
