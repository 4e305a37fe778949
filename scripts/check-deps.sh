#!/usr/bin/env bash
# Checks, after configure, that everything the build found comes from the packages that
# scripts/install-deps.sh installs: every library, header, CMake package file, pkg-config file and
# program named in the build folder's CMakeCache.txt, the programs that the scripts, tests and
# benchmarks run, and the Python modules and system files that their Python code uses, must belong to a listed package or to a package one of them depends on (Depends
# and Pre-Depends, followed through the installed packages; the essential and required packages
# of every Debian count as well). A development machine with more installed than a fresh one
# cannot hide a missing install step: a file of any other package fails the check with its name
# and package.
#
# A file is judged by the package that owns it under the name the build uses: a "libfoo.so" link
# of a development package does not pass because the library it leads to belongs to a runtime
# package, and an include folder is judged by the header that was looked for in it, not by the
# folder, which many packages share.
#
#   scripts/check-deps.sh [build folder [package list]]
#
# The package list (one a line) stands in for "scripts/install-deps.sh --list", to try what a
# shorter list would miss.
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
BUILD=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
CACHE=$BUILD/CMakeCache.txt
[ -f "$CACHE" ] || { echo "check-deps: no $CACHE; configure first" >&2; exit 2; }
LIST=${2:-}
if [ -n "$LIST" ]; then
  [ -r "$LIST" ] || { echo "check-deps: cannot read the package list $LIST" >&2; exit 2; }
  listed=$(grep -v '^[[:space:]]*$' "$LIST")
else
  listed=$(bash scripts/install-deps.sh --list)
fi

# Programs that the scripts, the tests and the benchmarks start.
PROGRAMS=(
  cmake ctest ninja dpkg-deb dpkg-shlibdeps readelf file zstd fop
  openssl krb5kdc kdb5_util kadmin.local kinit
  cupsd lpadmin pdftotext xsltproc pcscd
  socat zip unzip bsdtar curl python3 setpriv unshare timeout
  xvfb-run xauth xdotool openbox
)

# The packages the installation may draw on: the listed ones and what they need, recursively.
allowed=$(
  {
    sed 's/^/LIST\t/' <<<"$listed"
    dpkg-query -W -f='PKG\t${Package}\t${db:Status-Abbrev}\t${Essential}\t${Priority}\t${Provides}\t${Depends}, ${Pre-Depends}\n'
  } | awk -F'\t' '
    function bare(dep) { sub(/\(.*/, "", dep); sub(/:.*/, "", dep); gsub(/[ \t]/, "", dep); return dep }
    $1 == "LIST" { seed[$2] = 1; next }
    $3 !~ /^.i/ { next }
    {
      installed[$2] = 1; deps[$2] = $7
      if ($4 == "yes" || $5 == "required") seed[$2] = 1
      n = split($6, provided, ",")
      for (i = 1; i <= n; i++) if ((v = bare(provided[i])) != "") providers[v] = providers[v] " " $2
    }
    END {
      for (p in seed) if (p in installed) { queue[++last] = p; ok[p] = 1 }
      for (head = 1; head <= last; head++) {
        n = split(deps[queue[head]], groups, ",")
        for (g = 1; g <= n; g++) {
          # The first alternative present on this machine is the one that satisfies the group.
          m = split(groups[g], alternatives, "|")
          for (a = 1; a <= m; a++) {
            name = bare(alternatives[a]); chosen = ""
            if (name == "") continue
            if (name in installed) chosen = name
            else if (name in providers) chosen = providers[name]
            if (chosen == "") continue
            k = split(chosen, each, " ")
            for (e = 1; e <= k; e++) if (!(each[e] in ok)) { ok[each[e]] = 1; queue[++last] = each[e] }
            break
          }
        }
      }
      for (p in ok) print p
    }')

# The header that each include folder of the cache was found by (what its find_path call looked
# for; the first of several names that is there counts).
declare -A HEADERS=(
  [CUPS_INCLUDE_DIR]="cups/cups.h"
  [CURL_INCLUDE_DIR]="curl/curl.h"
  [EXPAT_INCLUDE_DIR]="expat.h"
  [ICU_INCLUDE_DIR]="unicode/utypes.h"
  [JAVA_INCLUDE_PATH]="jni.h"
  [JAVA_INCLUDE_PATH2]="jni_md.h jniport.h"
  [JAVA_AWT_INCLUDE_PATH]="jawt.h"
  [XercesC_INCLUDE_DIR]="xercesc/util/PlatformUtils.hpp"
  [XalanC_INCLUDE_DIR]="xalanc/XalanTransformer/XalanTransformer.hpp"
  [ZLIB_INCLUDE_DIR]="zlib.h"
  [LIBXML2_INCLUDE_DIR]="libxml/xpath.h"
  [LIBXSLT_INCLUDE_DIR]="libxslt/xslt.h"
  [LIBXSLT_EXSLT_INCLUDE_DIR]="libexslt/exslt.h"
  [NXLIB_INCLUDE_DIR]="nxLib.h"
  [UEYE_INCLUDE_DIR]="ueye.h"
)

FAILED=0
fail() { echo "check-deps: $*" >&2; FAILED=1; }

# What configure found: the file and folder entries of the cache, without the source and build
# folders and the installation prefix, and the pkg-config file of every module pkg-config found
# (the include folders it names are its own; its file and the libraries it led to are judged).
entries=$(
  sed -nE 's/^([^#/][^:]*):(FILEPATH|PATH)=(.*)$/\1\t\3/p' "$CACHE" |
    awk -F'\t' -v source="$SOURCE" -v build="$BUILD" '
    function inside(path, folder) { return path == folder || index(path, folder "/") == 1 }
    $1 != "CMAKE_INSTALL_PREFIX" {
      n = split($2, paths, ";")
      for (i = 1; i <= n; i++)
        if (paths[i] ~ /^\// && !inside(paths[i], source) && !inside(paths[i], build)) print $1 "\t" paths[i]
    }' | sort -u)
while IFS=$'\t' read -r prefix modules; do
  grep -qx "${prefix}_FOUND:INTERNAL=1" "$CACHE" || continue
  IFS=';' read -ra each <<<"$modules"
  for module in "${each[@]}"; do
    module=${module%%[<>=]*}; module=${module//[[:space:]]/}
    [ -n "$module" ] || continue
    if pc=$(pkg-config --path "$module" 2>/dev/null) && [ -n "$pc" ]; then
      entries+=$'\n'"pkg-config $module"$'\t'"$pc"
    else
      fail "pkg-config no longer finds $module ($prefix)"
    fi
  done
done < <(sed -nE 's/^([^#/][^:]*)_MODULE_NAME:INTERNAL=(.+)$/\1\t\2/p' "$CACHE")

# The include folders of the compile lines (compile_commands.json, which configure writes): those
# of imported targets come from their packages' CMake files, not from the cache (Qt's private
# modules: Qt5::CorePrivate, Qt5::GuiPrivate). Each is judged as the folder: it passes when one of
# the packages that own it is allowed.
COMMANDS=$BUILD/compile_commands.json
if [ -f "$COMMANDS" ]; then
  while IFS= read -r folder; do
    entries+=$'\n'"include folder of the compile lines"$'\t'"$folder"
  done < <(grep -oE '(-I|-isystem )/[^ "]+' "$COMMANDS" | sed -E 's/^(-I|-isystem )//; s:/+$::' |
    awk -v source="$SOURCE" -v build="$BUILD" '
      function inside(path, folder) { return path == folder || index(path, folder "/") == 1 }
      !inside($0, source) && !inside($0, build)' | sort -u)
else
  fail "no $COMMANDS; configure again"
fi

# The Python the tests run: the modules that their scripts (tests/, tools/, bench/, scripts/) and
# the Python code that C++ sources hand to python3 ("-c", "-m") import, each judged by the file
# Python finds for it, and the files of the system those scripts name by their absolute path (the
# smart-card sandbox's reader driver and card library). A module that is not installed fails.
PYTHON=/usr/bin/python3
# Modules a script imports only when they are there, with the one it takes in their place (the
# smart-card sandbox gives the card library python3-pycryptodome's "Cryptodome" as "Crypto").
declare -A PYTHON_FALLBACK=([Crypto]=Cryptodome)
python_files=$(find tests tools bench scripts -name '*.py' -type f 2>/dev/null | sort)
python_sources=$(grep -rlE --include='*.cpp' --include='*.h' 'python3' tests tools bench 2>/dev/null | sort || true)
python_modules=$(
  {
    for f in $python_files; do
      sed -nE 's/^[[:space:]]*import[[:space:]]+([A-Za-z_][A-Za-z0-9_., ]*).*$/\1/p;
               s/^[[:space:]]*from[[:space:]]+([A-Za-z_][A-Za-z0-9_.]*)[[:space:]]+import.*$/\1/p' "$f"
    done
    for f in $python_sources; do
      grep -oE '(^|"|\\n)[[:space:]]*import[[:space:]]+[A-Za-z_][A-Za-z0-9_., ]*' "$f" | sed -E 's/^.*import[[:space:]]+//'
      grep -oE '(^|"|\\n)[[:space:]]*from[[:space:]]+[A-Za-z_][A-Za-z0-9_.]*[[:space:]]+import' "$f" |
        sed -E 's/^.*from[[:space:]]+//; s/[[:space:]]+import$//'
      grep -oE '"-m"\)?,[[:space:]]*(QStringLiteral\()?"[A-Za-z_][A-Za-z0-9_.]*"' "$f" | sed -E 's/^.*"([^"]+)"$/\1/'
    done
  } | tr ',' '\n' | sed -E 's/[[:space:]]+as[[:space:]].*$//; s/[[:space:]]//g; s/\..*$//' | grep -v '^$' | sort -u)
python_paths=$(grep -ohE "[\"'](/usr/[^\"' ]+)[\"']" $python_files /dev/null 2>/dev/null | tr -d "\"'" | sort -u || true)
if [ -x "$PYTHON" ] && [ -n "$python_modules" ]; then
  # name, then the module's file, "built-in" or "missing"; the folders the scripts name join the
  # search path as they do.
  resolver='
import importlib.util, os, sys
source = sys.argv[1]
sys.path = [p for p in sys.path if p and not (os.path.abspath(p) + "/").startswith(source + "/")]
sys.path += [p for p in sys.argv[2:] if os.path.isdir(p)]
for name in sys.stdin.read().split():
    try:
        spec = importlib.util.find_spec(name)
    except (ImportError, ValueError):
        spec = None
    if spec is None:
        print(name + "\tmissing")
    elif spec.origin in ("built-in", "frozen") or (spec.origin is None and not spec.submodule_search_locations):
        print(name + "\tbuilt-in")
    else:
        print(name + "\t" + (spec.origin or list(spec.submodule_search_locations)[0]))
'
  resolved_modules=$(printf '%s\n' $python_modules "${PYTHON_FALLBACK[@]}" |
    (cd / && "$PYTHON" -c "$resolver" "$SOURCE" $python_paths) || true)
  declare -A MODULE_FILE=()
  while IFS=$'\t' read -r module where; do
    [ -n "$module" ] && MODULE_FILE[$module]=$where
  done <<<"$resolved_modules"
  for module in $python_modules; do
    where=${MODULE_FILE[$module]:-missing}
    # A module of this source tree (a script beside the one that imports it) is no package's.
    [ -e "$SOURCE/tests/$module.py" ] || [ -e "$SOURCE/tools/$module.py" ] && continue
    if [ "$where" = missing ] && [ -n "${PYTHON_FALLBACK[$module]:-}" ]; then
      module=${PYTHON_FALLBACK[$module]}
      where=${MODULE_FILE[$module]:-missing}
    fi
    case $where in
      built-in) ;;
      missing) fail "the Python module $module that the tests import is not installed" ;;
      *) entries+=$'\n'"Python module $module"$'\t'"$where" ;;
    esac
  done
  for path in $python_paths; do
    [ -e "$path" ] || { fail "$path, which the tests' Python scripts use, is not there"; continue; }
    [ -d "$path" ] && name="folder of the tests' Python scripts" || name="file of the tests' Python scripts"
    entries+=$'\n'"$name"$'\t'"$path"
  done
fi

SEARCH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
for program in "${PROGRAMS[@]}"; do
  path=$(PATH=$SEARCH command -v "$program" || true)
  if [ -z "$path" ]; then fail "the program $program is not installed"; continue; fi
  entries+=$'\n'"program $program"$'\t'"$path"
done

# Each entry as the file it names: a folder by the header or CMake package file in it that was
# found; only what is there (a cache entry may name a file that has gone since), except the
# compiler: the build runs it, so one that is gone (or a link that leads nowhere or in a circle)
# fails the check.
files=""
while IFS=$'\t' read -r name path; do
  [ -n "$name" ] || continue
  if [ ! -e "$path" ]; then
    if [[ $name == CMAKE_*_COMPILER ]]; then
      if [ -L "$path" ]; then
        fail "the compiler $path ($name) is a link that leads to no file"
      else
        fail "the compiler $path ($name) is not there"
      fi
    fi
    continue
  fi
  if [ -d "$path" ]; then
    found=""
    if [ "$name" = "include folder of the compile lines" ] || [ "$name" = "folder of the tests' Python scripts" ]; then
      found=$path
    elif [ -n "${HEADERS[$name]:-}" ]; then
      for header in ${HEADERS[$name]}; do
        if [ -e "$path/$header" ]; then found=$path/$header; break; fi
      done
      [ -n "$found" ] || { fail "$path ($name) holds none of ${HEADERS[$name]}"; continue; }
    elif [[ $name == *_DIR ]]; then
      package=${name%_DIR}
      for config in "$path/${package}Config.cmake" "$path/${package,,}-config.cmake"; do
        if [ -e "$config" ]; then found=$config; break; fi
      done
      [ -n "$found" ] || { fail "$path ($name) holds no ${package}Config.cmake"; continue; }
    else
      fail "$path ($name) is a folder: name the header the build looks for in it in check-deps.sh"
      continue
    fi
    path=$found
  fi
  files+="$name"$'\t'"$path"$'\n'
done <<<"$entries"
[ -n "$files" ] || { echo "check-deps: $CACHE names nothing to check" >&2; exit 1; }

# Where dpkg may have recorded each file, in the order in which they count: the path as named;
# the path with the links among its folders resolved (the file itself stays as named: a link of
# one package to a file of another is judged as the link); and for a link that goes through
# /etc/alternatives, which no package owns, the file the alternative chose. Each of them also
# with or without /usr (merged /usr).
#
# A compiler reached through the compiler cache's links (Debian's /usr/lib/ccache/c++ and the like,
# which ccache's install script makes and no package owns; configure records one as the compiler
# when that folder comes first in the search path) is judged by the compiler that ccache runs for
# it: the first program of the link's name in the search path that does not lead to ccache itself.
# A link with no such program behind it fails the check.
behind_cache() {
  local name dir candidate IFS=:
  name=$(basename -- "$1")
  for dir in $PATH:$SEARCH; do
    candidate=$dir/$name
    [ -n "$dir" ] && [ -f "$candidate" ] && [ -x "$candidate" ] || continue
    [ "$(basename -- "$(realpath -- "$candidate")")" = ccache ] && continue
    printf '%s\n' "$candidate"
    return 0
  done
  return 1
}
resolved=$(
  while IFS=$'\t' read -r name path; do
    [ -n "$name" ] || continue
    shown=$path
    if [ -L "$path" ] && [ "$(basename -- "$path")" != ccache ] &&
      [ "$(basename -- "$(realpath -m -- "$path")")" = ccache ]; then
      if ! path=$(behind_cache "$path"); then
        printf '%s\t%s\t\t\t\n' "$name" "$shown"
        continue
      fi
    fi
    folded=$(realpath -m -- "$(dirname -- "$path")")/$(basename -- "$path")
    chosen="" step=$path
    for _ in 1 2 3 4 5 6 7 8; do
      [ -L "$step" ] || break
      target=$(readlink -- "$step")
      [[ $target == /* ]] || target=$(dirname -- "$step")/$target
      if [[ $step == /etc/alternatives/* || $target == /etc/alternatives/* ]]; then
        chosen=$(realpath -m -- "$path"); break
      fi
      step=$target
    done
    printf '%s\t%s\t%s\t%s\t%s\n' "$name" "$shown" "$path" "$folded" "$chosen"
  done < <(sort -u <<<"$files"))

forms='
  function add(path,    i) { if (path == "") return; for (i = 1; i <= n; i++) if (form[i] == path) return; form[++n] = path }
  function forms(path) {
    n = 0; add(path)
    if (path ~ /^\/usr\/(s?bin|lib(64)?)\//) add(substr(path, 5))
    else if (path ~ /^\/(s?bin|lib(64)?)\//) add("/usr" path)
    return n
  }'
mapfile -t candidates < <(awk -F'\t' "$forms"' { for (t = 3; t <= 5; t++) { k = forms($t); for (i = 1; i <= k; i++) print form[i] } }' <<<"$resolved" | sort -u)
owners=$(dpkg -S "${candidates[@]}" 2>/dev/null | grep -v '^diversion by' || true)

{
  printf 'ALLOWED\t%s\n' $allowed
  sed 's/^\(.*\): \(\/.*\)$/OWNERS\t\2\t\1/' <<<"$owners"
  sed 's/^/FOUND\t/' <<<"$resolved"
} | awk -F'\t' "$forms"'
  $1 == "ALLOWED" { allowed[$2] = 1; next }
  $1 == "OWNERS" { owners[$2] = owners[$2] (owners[$2] == "" ? "" : ", ") $3; next }
  $1 == "FOUND" {
    if ($4 == "") {
      n = split($3, part, "/")
      print "check-deps: no " part[n] " is behind the compiler cache\047s link " $3 " (" $2 "): the search path holds none but the cache\047s own links" > "/dev/stderr"
      failed = 1; next
    }
    # The first place where dpkg knows the file decides; a later one is never asked.
    packages = ""; as = ""
    for (t = 4; t <= 6 && packages == ""; t++) {
      k = forms($t)
      for (i = 1; i <= k; i++) if (form[i] in owners) { packages = packages (packages == "" ? "" : ", ") owners[form[i]]; as = form[i] }
    }
    gsub(/:[a-z0-9]+/, "", packages)
    # A program behind a link of the compiler cache is named with the link it was reached by.
    entry = "(" $2 ($4 != $3 ? ", behind " $3 : "") ")"
    shown = $4 (as != "" && as != $4 ? " as " as : "")
    if (packages == "") { print "check-deps: " $4 " " entry " belongs to no Debian package" > "/dev/stderr"; failed = 1; next }
    m = split(packages, list, ", "); good = 0
    for (i = 1; i <= m; i++) if (list[i] in allowed) good = 1
    if (!good) {
      print "check-deps: " shown " " entry " comes from " packages ", which the package list neither names nor needs" > "/dev/stderr"
      failed = 1
    }
    checked++
  }
  END {
    if (failed) exit 1
    print "check-deps: the " checked " files and programs that the build found or runs come from the listed packages"
  }' || FAILED=1

[ "$FAILED" -eq 0 ] || exit 1
