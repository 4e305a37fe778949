#!/usr/bin/env bash
# Runs every test function of every CTest test alone ("<test program> <function>"), in the
# environment and work folder that CTest gives the test, to find functions that only pass after
# another one has run. Not part of CI: a whole pass takes about as long as the suite times its
# number of functions' start-ups.
#
#   scripts/run-each-function.sh [build folder] [-j jobs] [-R regex]
#
# The functions of one test run one after another (they share its work folder); tests run side
# by side. Logs of failed functions: <build folder>/each-function/<test>/<function>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
jobs=3
regex=
while [[ $# -gt 0 ]]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    -j*) jobs=${1#-j}; shift ;;
    -R) regex=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done

ctest --test-dir "$build" --show-only=json-v1 >"$build/each-function-tests.json"
exec python3 - "$build" "$jobs" "$regex" <<'EOF'
import json, os, re, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

build, jobs, regex = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(os.path.join(build, "each-function-tests.json")) as f:
    tests = json.load(f)["tests"]

def properties(test):
    return {p["name"]: p["value"] for p in test.get("properties", [])}

# The soak rounds are one of tst_sessionwindows' functions with more rounds: left out.
selected = []
for test in tests:
    props = properties(test)
    labels = props.get("LABELS", [])
    if "soak" in labels or (regex and not re.search(regex, test["name"])):
        continue
    selected.append(test)

logs = os.path.join(build, "each-function")

def functions(launcher, program, workdir, env):
    out = subprocess.run(launcher + [program, "-functions"], capture_output=True, text=True, timeout=120,
                         cwd=workdir, env=env).stdout
    return [line.strip()[:-2] for line in out.splitlines() if line.strip().endswith("()")]

def run_test(test):
    props = properties(test)
    command = test["command"]
    # sh zav-test-run.sh <program> [arguments]: the program with one function instead of the arguments.
    at = next((i + 1 for i, part in enumerate(command) if part.endswith("zav-test-run.sh")), 0)
    program = command[at]
    launcher = command[:at]
    env = dict(os.environ)
    for item in props.get("ENVIRONMENT", []):
        key, _, value = item.partition("=")
        env[key] = value
    workdir = props.get("WORKING_DIRECTORY", os.getcwd())
    failed = []
    names = functions(launcher, program, workdir, env)
    for name in names:
        try:
            result = subprocess.run(["nice", "-n", "5"] + launcher + [program, name], cwd=workdir, env=env,
                                    capture_output=True, text=True, timeout=props.get("TIMEOUT", 300))
            ok, output = result.returncode == 0, result.stdout + result.stderr
        except subprocess.TimeoutExpired as e:
            ok, output = False, "timed out\n" + str(e.stdout or "")
        if not ok:
            failed.append(name)
            os.makedirs(os.path.join(logs, test["name"]), exist_ok=True)
            with open(os.path.join(logs, test["name"], name + ".log"), "w") as f:
                f.write(output)
    print("%-40s %3d functions, %d failed alone%s" % (test["name"], len(names), len(failed),
          (": " + " ".join(failed)) if failed else ""), flush=True)
    return [(test["name"], name) for name in failed]

with ThreadPoolExecutor(max_workers=jobs) as pool:
    failures = [f for result in pool.map(run_test, selected) for f in result]
print("%d tests; %d functions failed alone" % (len(selected), len(failures)))
for test, name in failures:
    print("  %s %s  (log: %s)" % (test, name, os.path.join(logs, test, name + ".log")))
sys.exit(1 if failures else 0)
EOF
