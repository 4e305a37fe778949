#!/usr/bin/env bash
# Runs every fuzz harness for SECONDS each (default 60), at most FUZZ_PARALLEL (default 4) at a
# time, and prints executions, coverage and findings per harness. Builds nothing: configure and
# build first with
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DZAV_BUILD_FUZZ=ON -DZAV_BUILD_TESTS=OFF
#   cmake --build build-fuzz -j 3 --target fuzzers
# Environment: FUZZ_BIN (the harnesses, default build-fuzz/fuzz), FUZZ_OUT (logs, grown corpora
# and crash inputs, default build-fuzz/fuzz-runs), FUZZ_ONLY (names of the harnesses to run),
# FUZZ_KEEP_GOING=0 to stop a harness at its first finding instead of collecting all of them,
# FUZZ_MAX_LEN (the longest input of every harness run, instead of each one's own below).
# ZAV_FUZZ_KEEP_STATE=1 makes fuzz_xmlreader read every input on one thread, which keeps what the
# readings before left (see the harness), e.g. for half an hour:
#   ZAV_FUZZ_KEEP_STATE=1 FUZZ_ONLY=fuzz_xmlreader bash tests/fuzz/run-fuzzers.sh 1800
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
SECONDS_EACH=${1:-60}
BIN=${FUZZ_BIN:-$ROOT/build-fuzz/fuzz}
OUT=${FUZZ_OUT:-$ROOT/build-fuzz/fuzz-runs}
PARALLEL=${FUZZ_PARALLEL:-4}
KEEP_GOING=${FUZZ_KEEP_GOING:-1}
HARNESSES=${FUZZ_ONLY:-"fuzz_multiserverreceiver fuzz_servicereceiver fuzz_framereader fuzz_zavconfig fuzz_objectparser fuzz_xslmodule fuzz_translator fuzz_vigilornavigation fuzz_dropdata fuzz_testscript fuzz_scalereply fuzz_displaytelegram fuzz_xmlreader"}

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-print_stacktrace=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/cmake/lsan.supp:print_suppressions=0}

# Longest input per harness: style sheets and screens need room, a stream reader less; the XML
# reader most (thousands of names in one document, several documents in one input, and documents
# that cross the pieces of 64 KB in which the reader hands a document to its parser: three pieces,
# the room of its seeds that cross one). libFuzzer lets its inputs grow to that length step by step.
max_len() {
  if [ -n "${FUZZ_MAX_LEN:-}" ]; then
    echo "$FUZZ_MAX_LEN"
    return
  fi
  case "$1" in
    fuzz_xmlreader) echo 196608 ;;
    fuzz_xslmodule) echo 4096 ;;
    fuzz_objectparser | fuzz_zavconfig | fuzz_translator | fuzz_vigilornavigation | fuzz_dropdata | fuzz_displaytelegram) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

# Leak checks after single inputs cost a scan of the whole heap each; they are worth it where
# screen XML decides who owns the objects it creates. Elsewhere leaks show at the end of a job.
detect_leaks() {
  case "$1" in
    fuzz_objectparser | fuzz_displaytelegram) echo 1 ;;
    *) echo 0 ;;
  esac
}

run_one() {
  local name=$1 dir=$OUT/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local extra=()
  # Words of the input's language help the mutations past the first element or marker.
  if [ -f "$HERE/dict/$name.dict" ]; then
    extra+=(-dict="$HERE/dict/$name.dict")
  fi
  if [ "$KEEP_GOING" = 1 ]; then
    extra+=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  fi
  # In a folder of its own: libFuzzer's fork mode writes the logs of its jobs into the current one.
  (cd "$dir" && "$BIN/$name" "$dir/corpus" "$HERE/corpus/$name" \
    -jobs=1 "${extra[@]}" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$name")" -detect_leaks="$(detect_leaks "$name")" -print_final_stats=1 -artifact_prefix="$dir/artifacts/" \
    >"$dir/log.txt" 2>&1)
  echo "$?" >"$dir/status"
}

for name in $HARNESSES; do
  if [ ! -x "$BIN/$name" ]; then
    echo "missing $BIN/$name: build the fuzzers first (see the head of this script)" >&2
    exit 2
  fi
done

mkdir -p "$OUT"
running=0
for name in $HARNESSES; do
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "$(date +%T) $name: ${SECONDS_EACH}s"
  run_one "$name" &
  running=$((running + 1))
done
wait

printf '\n%-26s %12s %8s %8s %8s  %s\n' harness executions cov ft corpus "findings (crash/oom/timeout inputs)"
for name in $HARNESSES; do
  dir=$OUT/$name
  # The last status line libFuzzer printed: "#N ... cov: C ft: F corp: K ...".
  line=$(grep -aE '^#[0-9]+:? .*cov: ' "$dir/log.txt" | tail -1)
  execs=$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$line")
  cov=$(sed -nE 's/.*cov: ([0-9]+).*/\1/p' <<<"$line")
  ft=$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$line")
  corp=$(sed -nE 's/.*corp: ([0-9]+).*/\1/p' <<<"$line")
  findings=$(find "$dir/artifacts" -type f | wc -l)
  kinds=$(find "$dir/artifacts" -type f -printf '%f\n' | sed -E 's/-.*//' | sort | uniq -c | awk '{printf "%s %s, ", $1, $2}')
  printf '%-26s %12s %8s %8s %8s  %s%s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$findings" "${kinds:+ (${kinds%, })}"
done
echo "logs, corpora and findings: $OUT"
