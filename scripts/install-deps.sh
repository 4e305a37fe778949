#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the system need.
# Idempotent: packages that are present are skipped; apt-get update runs only when something
# is missing. This is the only place where a package is added to the project.
#   scripts/install-deps.sh          installs what is missing
#   scripts/install-deps.sh --clang  the same, and clang for the clang sanitizer build and the
#                                    fuzz harnesses (README), which the test command does not need
#   scripts/install-deps.sh --list   prints the packages, one a line, and changes nothing
#                                    (with --clang as well: those too)
set -euo pipefail

PACKAGES=(
  # toolchain; dpkg-shlibdeps finds the Debian package's dependencies, CPack's DEB generator
  # tells programs and libraries apart with file; zstd compresses the package's data anew
  g++ cmake ninja-build ccache pkg-config zlib1g-dev dpkg-dev file zstd
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5webkit5-dev
  # XSLT of host replies (ICU: format-number keeps formatters of its own)
  libxalan-c-dev libxerces-c-dev libicu-dev
  # the parser every XML document of the system is read with
  libexpat1-dev
  # Kerberos tickets for single sign-on; a KDC on loopback for its tests
  libkrb5-dev krb5-kdc krb5-admin-server krb5-user
  # test certificates for TLS tests
  openssl
  # fixed-pitch font of the character-raster tests
  fonts-dejavu-core
  # FTP folder creation of the file-upload element; a loopback FTP server for its tests
  libcurl4-openssl-dev python3-pyftpdlib
  # benchmarks (built on request, never run by CI); QUiLoader is the widget benchmark's reference
  libbenchmark-dev libspdlog-dev libxslt1-dev qttools5-dev
  # a second XSLT engine for the end-to-end checks of the generated record stylesheets
  xsltproc
  # the update benchmark's reference unpackers (bsdtar: the download-and-unpack reference)
  unzip libarchive-tools
  # coordinates and geographic boxes of the map element
  qtpositioning5-dev
  # serial ports of the rotary table's motor module (and the scales)
  libqt5serialport5-dev
  # USB signal lights and switches (HID devices)
  libhidapi-dev
  # the file transmission benchmark's references: packing and FTP upload of the same files
  zip curl
  # dial gauges and pictures of host screens drawn from SVG
  libqt5svg5-dev
  # the chart plug-in's charts, series, axes and model mappers (Qt Charts, GPL-3)
  libqt5charts5-dev
  # spreadsheet workbooks of the table export
  libxlsxwriter-dev
  # the run script's display on machines without one, and its screenshot (which sees through the
  # display's DAMAGE extension when a window's program has drawn it)
  xvfb xauth libxcb1-dev libxcb-damage0-dev
  # text of printed PDF files in the print tests
  poppler-utils
  # merging attached PDFs into print results, counting pages of printed PDFs
  libqpdf-dev
  # printing through CUPS; a loopback cupsd with a PDF queue for the print tests
  libcups2-dev cups-daemon printer-driver-cups-pdf
  # a loopback mail server for the mail module's tests
  python3-aiosmtpd
  # the formatting-objects worker: a Java VM (JNI headers, javac) and Apache FOP
  default-jdk-headless fop libfop-java
  # depth maps, camera images, video capture and the item outline of the device library
  libopencv-dev
  # smart-card readers through PC/SC (the reader element talks to pcscd)
  libpcsclite-dev pcscd
  # the smart-card tests' virtual reader driver and virtual card; the card library imports
  # pycryptodome (and pcscd runs in private namespaces made by util-linux's unshare)
  vsmartcard-vpcd python3-virtualsmartcard python3-pycryptodome
  # the demonstration's serial scale on a pseudo-terminal pair; keys typed into its windows under Xvfb
  socat xdotool
  # a window manager on the test's X display: the logon typed through the X server with one
  openbox
)

# clang and its sanitizer and libFuzzer run-time libraries (only recommended by clang's packages,
# which the installation below leaves out)
CLANG_PACKAGES=(clang libclang-rt-dev)

list=0
for argument in "$@"; do
  case $argument in
    --list) list=1 ;;
    --clang) PACKAGES+=("${CLANG_PACKAGES[@]}") ;;
    *) echo "usage: $0 [--clang] [--list]" >&2; exit 2 ;;
  esac
done

if [ "$list" -eq 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
