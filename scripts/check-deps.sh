#!/usr/bin/env bash
# Checks, after configure, that everything the build found comes from the packages that
# scripts/install-deps.sh installs: every library, header folder, CMake package folder and program
# named in the build folder's CMakeCache.txt, and the programs that the scripts, tests and
# benchmarks run, must belong to a listed package or to a package one of them depends on (Depends
# and Pre-Depends, followed through the installed packages; the essential and required packages
# of every Debian count as well). A development machine with more installed than a fresh one
# cannot hide a missing install step: a file of any other package fails the check with its name
# and package.
#
#   scripts/check-deps.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
BUILD=$(cd "${1:-${BUILD_DIR:-build}}" && pwd)
CACHE=$BUILD/CMakeCache.txt
[ -f "$CACHE" ] || { echo "check-deps: no $CACHE; configure first" >&2; exit 2; }

# Programs that the scripts, the tests and the benchmarks start.
PROGRAMS=(
  cmake ctest ninja dpkg-deb dpkg-shlibdeps readelf file zstd fop
  openssl krb5kdc kdb5_util kadmin.local kinit
  cupsd lpadmin pdftotext xsltproc pcscd
  socat zip unzip bsdtar curl python3 setpriv unshare timeout
  xvfb-run xauth xdotool
)

# The packages the installation may draw on: the listed ones and what they need, recursively.
allowed=$(
  {
    bash scripts/install-deps.sh --list | sed 's/^/LIST\t/'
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

# What configure found: the file and folder entries of the cache (and the include folders that
# pkg-config named), without the source and build folders and the installation prefix.
entries=$(
  {
    sed -nE 's/^([^#/][^:]*):(FILEPATH|PATH)=(.*)$/\1\t\3/p' "$CACHE"
    sed -nE 's/^([^#/][^:]*_INCLUDE_DIRS):INTERNAL=(.+)$/\1\t\2/p' "$CACHE"
  } | awk -F'\t' -v source="$SOURCE" -v build="$BUILD" '
    function inside(path, folder) { return path == folder || index(path, folder "/") == 1 }
    $1 != "CMAKE_INSTALL_PREFIX" {
      n = split($2, paths, ";")
      for (i = 1; i <= n; i++)
        if (paths[i] ~ /^\// && !inside(paths[i], source) && !inside(paths[i], build)) print $1 "\t" paths[i]
    }' | sort -u)

FAILED=0
fail() { echo "check-deps: $*" >&2; FAILED=1; }
SEARCH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
for program in "${PROGRAMS[@]}"; do
  path=$(PATH=$SEARCH command -v "$program" || true)
  if [ -z "$path" ]; then fail "the program $program is not installed"; continue; fi
  entries+=$'\n'"program $program"$'\t'"$path"
done

# Only what is there (a cache entry may name a file that has gone since).
mapfile -t paths < <(cut -f2 <<<"$entries")
mapfile -t existing < <(ls -1d -- "${paths[@]}" 2>/dev/null || true)
entries=$(awk -F'\t' 'NR == FNR { there[$0] = 1; next } $2 in there' <(printf '%s\n' "${existing[@]}") - <<<"$entries")
[ -n "$entries" ] || { echo "check-deps: $CACHE names nothing to check" >&2; exit 1; }
# Each with the file its links lead to.
entries=$(paste <(cat <<<"$entries") <(cut -f2 <<<"$entries" | xargs -d '\n' realpath -m --))

# A path may be packaged as it is, as the file its links lead to, or (merged /usr) with or without
# its /usr. One dpkg -S for all of them: "package[:arch][, package...]: path"; paths of no
# package are reported on stderr and left out.
forms='
  function add(path,    i) { for (i = 1; i <= n; i++) if (form[i] == path) return; form[++n] = path }
  function forms(path, real) {
    n = 0; add(path); add(real)
    if (path ~ /^\/usr\/(s?bin|lib(64)?)\//) add(substr(path, 5))
    else if (path ~ /^\/(s?bin|lib(64)?)\//) add("/usr" path)
    if (real ~ /^\/usr\/(s?bin|lib(64)?)\//) add(substr(real, 5))
    else if (real ~ /^\/(s?bin|lib(64)?)\//) add("/usr" real)
    return n
  }'
mapfile -t candidates < <(awk -F'\t' "$forms"' { n = forms($2, $3); for (i = 1; i <= n; i++) print form[i] }' <<<"$entries" | sort -u)
owners=$(dpkg -S "${candidates[@]}" 2>/dev/null | grep -v '^diversion by' || true)

{
  printf 'ALLOWED\t%s\n' $allowed
  sed 's/^\(.*\): \(\/.*\)$/OWNERS\t\2\t\1/' <<<"$owners"
  sed 's/^/FOUND\t/' <<<"$entries"
} | awk -F'\t' "$forms"'
  $1 == "ALLOWED" { allowed[$2] = 1; next }
  $1 == "OWNERS" { owners[$2] = owners[$2] (owners[$2] == "" ? "" : ", ") $3; next }
  $1 == "FOUND" {
    n = forms($3, $4); packages = ""
    for (i = 1; i <= n; i++) if (form[i] in owners) packages = packages (packages == "" ? "" : ", ") owners[form[i]]
    gsub(/:[a-z0-9]+/, "", packages)
    if (packages == "") { print "check-deps: " $3 " (" $2 ") belongs to no Debian package" > "/dev/stderr"; failed = 1; next }
    m = split(packages, list, ", "); good = 0
    for (i = 1; i <= m; i++) if (list[i] in allowed) good = 1
    if (!good) {
      print "check-deps: " $3 " (" $2 ") comes from " packages ", which scripts/install-deps.sh neither lists nor needs" > "/dev/stderr"
      failed = 1
    }
    checked++
  }
  END {
    if (failed) exit 1
    print "check-deps: the " checked " files and programs that the build found or runs come from the listed packages"
  }' || FAILED=1

[ "$FAILED" -eq 0 ] || exit 1
