#!/usr/bin/env bash
# Builds everything and runs every test, in five stages: the optimised build;
# the AddressSanitizer + UndefinedBehaviorSanitizer build; the script engine's
# tests again from that build under the collector's stress mode (GC stress);
# ThreadSanitizer builds of the components whose threads share state (skip the
# three sanitizer stages with --no-sanitize, or run only them with
# --sanitize-only); the Windows build of both programs with the mingw-w64
# cross compiler, whose tests run under wine (skip it with --no-windows, run
# only it with --windows-only). A stage that fails does not stop the others:
# the run ends with a line per stage (its result, duration and test counts)
# and one counting what was skipped, and exits 1 when any stage failed. Under
# CI (CI=true) each stage's build folder is removed once its tests have run,
# so that the run needs room for one build at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sanitize=1
windows=1
for a in "$@"; do
  case "$a" in
    --no-sanitize) sanitize=0 ;;
    --sanitize-only) sanitize=2 ;;
    --no-windows) windows=0 ;;
    --windows-only) windows=2 ;;
    *) echo "usage: scripts/test.sh [--no-sanitize|--sanitize-only] [--no-windows|--windows-only]" >&2; exit 2 ;;
  esac
done
jobs=${QM_JOBS:-$(nproc)}
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Room for every stage's objects (optimised, sanitizers, Windows), so that
# a second run finds them all.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
# Paths relative to the checkout, so that another clone of the same sources hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# Debug information is line tables only: enough for the sanitizers' and the
# debugger's stack traces, and it keeps a sanitizer build's test programs
# (each links most of the engine statically) to a size the run has room for.
lines="-g1"
flags=("-DCMAKE_C_FLAGS_DEBUG=$lines" "-DCMAKE_CXX_FLAGS_DEBUG=$lines"
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 $lines -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 $lines -DNDEBUG")
# Every skipped test run and every skipped stage leaves one reason line here;
# the run ends with their count, by reason. Tests that need the conformance
# data are skipped without it (they fail under CI).
skipped=$(mktemp)
# Each stage's outcome, one line each: name, result, seconds, tests run,
# failed, skipped (tab-separated); and the counts of the stage that runs.
state=$(mktemp -d)
trap 'rm -f "$skipped"; rm -rf "$state"' EXIT
ctest_prefix=()
# Adds a test run's counts to the running stage's: tests, failed, skipped.
count() { echo "$1 $2 $3" >> "$state/counts"; }
tests() {
  local dir=$1; shift
  local out="$dir/ctest-output.txt" status=0
  "${ctest_prefix[@]}" ctest --test-dir "$dir" "$@" | tee "$out" || status=$?
  # The failed tests' names, from CTest's closing list ("  4001 - Name (Failed)").
  sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$out" |
    sed "s/^/$stage_name: /" >> "$state/failed-tests"
  # "97% tests passed, 1 tests failed out of 30"; the skipped are listed as "(Skipped)".
  count "$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$out" | tail -1)" \
    "$(sed -n 's/.*, \([0-9]*\) tests* failed out of .*/\1/p' "$out" | tail -1)" \
    "$(grep -c '(Skipped)$' "$out" || true)"
  # The reason of each skipped test, from its output in CTest's log: the
  # line after GoogleTest's "Skipped", or the line that says it skips.
  awk -v out="$out" '
    BEGIN {
      while ((getline line < out) > 0)
        if (line ~ /\(Skipped\)$/) { sub(/^[ \t]*[0-9]+ - /, "", line); sub(/ \(Skipped\)$/, "", line); want[line] = 1 }
    }
    /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next_is = 0; next }
    next_is { if (!(name in why)) why[name] = $0; next_is = 0; next }
    / Skipped$/ { next_is = 1; next }
    /^skipped: |skipping/ { if (!(name in why)) why[name] = $0 }
    END {
      for (n in want) {
        r = (n in why) ? why[n] : n ": no reason given"
        sub(/^skipped: /, "", r)
        if (r ~ /^no conformance data at /) { sub(/\/data\/.*/, "/data", r); r = r " (set QM_SHARED_DIR to the folder that holds data/)" }
        print r
      }
    }' "$dir/Testing/Temporary/LastTest.log" >> "$skipped" 2>/dev/null || true
  return $status
}
# A GoogleTest program run directly, its counts added to the stage's.
program() {
  local out status=0
  out=$(mktemp)
  "$@" | tee "$out" || status=$?
  sed -n 's/^\[  FAILED  \] \([^ ]*\)$/\1/p' "$out" | sed "s/^/$stage_name: /" >> "$state/failed-tests"
  count "$(sed -n 's/^\[==========\] \([0-9]*\) tests* from .* ran\..*/\1/p' "$out" | tail -1)" \
    "$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests*, listed below:.*/\1/p' "$out" | tail -1)" \
    "$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests*, listed below:.*/\1/p' "$out" | tail -1)"
  rm -f "$out"
  return $status
}
# Runs one stage (a function) in a shell of its own, which stops at the first
# command that fails, and records its result; the run goes on either way. A
# stage that cannot run says why in $state/why and returns 0 ("skipped"), or
# returns 3 ("not run": what it needs failed before it).
stage() {
  local name=$1 started=$SECONDS status
  shift
  rm -f "$state/counts" "$state/why"
  echo "=== $name stage ==="
  stage_name=$name
  set +e
  ( set -e; "$@" )
  status=$?
  set -e
  local seconds=$((SECONDS - started)) result=passed
  if [ -f "$state/why" ]; then
    result="skipped: $(cat "$state/why")"
  elif [ $status -eq 3 ]; then
    result="not run: $(cat "$state/not-run" 2>/dev/null || echo "what it needs failed")"
  elif [ $status -ne 0 ]; then
    result=failed
  fi
  local runs=0 failed=0 skips=0
  if [ -f "$state/counts" ]; then
    read -r runs failed skips < <(awk '{ r += $1; f += $2; s += $3 } END { print r + 0, f + 0, s + 0 }' "$state/counts")
  fi
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$result" "$seconds" "$runs" "$failed" "$skips" >> "$state/results"
  echo "=== $name stage: $result, $seconds s ==="
}
# A stage the options leave out.
left_out() { printf '%s\t%s\t\t\t\t\n' "$1" "left out ($2)" >> "$state/results"; }
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${flags[@]}" "$@" >/dev/null || return $?
  cmake --build "$dir" -j "$jobs"
}
discard() {
  if [ "${CI:-}" = true ]; then rm -rf "$1"; fi
}
optimised_stage() {
  local status=0
  build build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DQM_ONLY=" || status=$?
  [ $status -ne 0 ] || tests build -j "$jobs" --output-on-failure --timeout 600 || status=$?
  discard build
  return $status
}
sanitizer_stage() {
  rm -f "$state/sanitizer-built"
  build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BENCHMARKS=OFF "-DQM_ONLY="
  touch "$state/sanitizer-built"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    tests build-sanitize -j "$jobs" --output-on-failure --timeout 600
}
gc_stress_stage() {
  # The collector's stress pass: the script engine's tests again from the same
  # build, every test agent collecting (and moving records) at every stress
  # point and safepoint, the heap verified after each collection. The shell's
  # script tests make no test agent, and the object tool's already run with
  # --gc-stress above: they would only repeat themselves.
  if [ ! -f "$state/sanitizer-built" ]; then
    echo "the sanitizer build, which it runs from, failed" > "$state/not-run"
    return 3
  fi
  local status=0 collections=0
  local count="$PWD/build-sanitize/gc-stress-collections.txt"
  rm -f "$count"
  QM_GC_STRESS=1 QM_GC_STRESS_COUNT_FILE="$count" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    tests build-sanitize -L '^kelvo-safe/kelvo_vm$' -E '^kelvo_(shell|t262|objects|gc_lint)' \
      -j "$jobs" --output-on-failure --timeout 600 || status=$?
  if [ -f "$count" ]; then collections=$(awk '{ n += $1 } END { print n + 0 }' "$count"); fi
  echo "GC stress pass: $collections stress collections"
  return $status
}
tsan_stage() {
  local threaded="platform/threads;platform/lockdown;platform;wire;remote;ends;widget-sandbox/stream;widget-sandbox/js"
  threaded="$threaded;widget-sandbox/host;widget-sandbox/sdk_policy;tools/fakes;helper_ffi;helper;tools;tools/sandbox_launch;folia/names"
  # The helper's cursor targets parse a selector.
  threaded="$threaded;folia/css;cstd"
  # The widget profile's once-only read is first asked from two threads.
  threaded="$threaded;css;shadow"
  # The helper's cursor document lays out with the layout engine.
  threaded="$threaded;folia/tansy;folia"
  # Script threads share the compiled-script cache (the engine's shell corpus
  # run directly and from the cache by two contexts on two threads at once),
  # the widget runtime's script threads run against the test's host, and the
  # validator context and the hosted runtime run under the widget host: these
  # need the engine, which is built, but whose own tests are not run here.
  local engine="kelvo-safe/numerus;kelvo-safe/small_string;kelvo-safe/unicode-normalization;kelvo-safe/rexil"
  engine="$engine;kelvo-safe/azu;kelvo-safe/kelvo_vm;kelvo-safe/kelvo_embed"
  engine="$engine;widget-sandbox/bundle_stamp;widget-sandbox/cpu_budget;widget-sandbox/engine"
  cmake -S . -B build-tsan -G Ninja "${flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DQM_TSAN=ON -DQM_BENCHMARKS=OFF \
    "-DQM_ONLY=$threaded;$engine" >/dev/null
  targets=(sandbox_engine_tests sandbox_engine_hosted_tests)
  IFS=';' read -ra folders <<< "$threaded"
  for folder in "${folders[@]}"; do targets+=("$folder/all"); done
  cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
  local status=0
  TSAN_OPTIONS=halt_on_error=1 tests build-tsan -L "^(${threaded//;/|})\$" -j "$jobs" \
    --output-on-failure --timeout 600 || status=$?
  TSAN_OPTIONS=halt_on_error=1 program build-tsan/tests/sandbox_engine_tests || status=$?
  TSAN_OPTIONS=halt_on_error=1 program build-tsan/tests/sandbox_engine_hosted_tests || status=$?
  discard build-tsan
  return $status
}
# The Windows stage: both programs, the test client, the testbed and the
# tests of the components they are made of, cross-built and run under wine
# in a prefix of their own inside the build folder.
windows_stage() {
  local why=""
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || why="the mingw-w64 cross compiler (g++-mingw-w64-x86-64-posix) is not installed"
  [ -n "$why" ] || command -v wine >/dev/null || why="wine (wine, wine64) is not installed"
  [ -n "$why" ] || [ -f /usr/src/googletest/CMakeLists.txt ] || why="the GoogleTest sources (googletest) are not installed"
  if [ -n "$why" ]; then
    echo "$why; scripts/deps.sh installs it when run as root" > "$state/why"
    return 0
  fi
  local components="platform/threads;platform/lockdown;platform;wire;remote;helper;widget-sandbox/stream;widget-sandbox/js;ends"
  components="$components;widget-sandbox/host;widget-sandbox/sdk_policy;tools/fakes;helper_ffi;folia/names;cstd;folia/css;updater;tools"
  components="$components;widget-sandbox/bundle_stamp;widget-sandbox/cpu_budget"
  components="$components;widget-sandbox/gesture"
  # The helper's font metrics cache is the widget CSS library's; canvas drawing is
  # pure code, and the same sources run under wine.
  components="$components;css;canvas"
  # The script engine and the layout engine, which the helper links next.
  components="$components;kelvo-safe/numerus;kelvo-safe/small_string;kelvo-safe/unicode-normalization;kelvo-safe/rexil"
  components="$components;kelvo-safe/azu;kelvo-safe/kelvo_vm;kelvo-safe/kelvo_embed;folia/tansy;folia"
  # The widget script runtime, which the product links as on Linux.
  components="$components;widget-sandbox/engine"
  # The widget renderer and the document it draws, which the product links as on Linux.
  components="$components;shadow;document;events;computed_style;shadow/queries;compositor;animations;paint;renderer"
  export WINEPREFIX="$PWD/build-windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p build-windows
  # Wine here has no preloader, so its loader maps fixed low addresses only
  # after the process has started; with address randomisation a library can
  # already sit there, and the program then exits with 1 before it runs (about
  # one start in 2,000). Every wine process of the stage runs without
  # randomisation where the system allows it, which makes the layout fixed.
  local fixed=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then fixed=(setarch "$(uname -m)" -R); fi
  # The prefix is made ready before anything runs in it: a prefix that
  # wineboot has only just made lets the first programs started in it wait
  # without running. A prefix left unfinished by an interrupted run is made again.
  # It is made while the build runs, which starts no wine program.
  (
    if [ ! -f "$WINEPREFIX/qm-ready" ]; then
      wineserver -k 2>/dev/null || true
      rm -rf "$WINEPREFIX"
      "${fixed[@]}" wineboot -i >/dev/null 2>&1
      # Reported as Windows 10, so that the checks of Windows 8 and later run.
      "${fixed[@]}" wine reg add 'HKCU\Software\Wine' /v Version /d win10 /f >/dev/null 2>&1
      # Every process wineboot started has ended and the registry is written out.
      wineserver -w
      touch "$WINEPREFIX/qm-ready"
    fi
  ) &
  local prefix_job=$!
  # The libraries and programs optimised as the Linux build, without its debug
  # information (a static Windows test program of the engine carries close to
  # 1 GB of it). The test programs' own sources are compiled unoptimised and
  # over one precompiled test framework header, which takes about a third off
  # their compile time and leaves what they check as it ships; the compiler
  # cache keeps such compilations when told to trust the precompiled header.
  cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" -DQM_TEST_COMPILE_OPTIONS=-O0 -DQM_PRECOMPILED_HEADERS=ON \
    "-DQM_ONLY=$components" >/dev/null
  local built=0
  CCACHE_SLOPPINESS=pch_defines,time_macros cmake --build build-windows -j "$jobs" || built=$?
  wait $prefix_job
  [ $built -eq 0 ] || return $built
  # One server for the whole test run, its system processes started by a
  # trivial program run to completion, and the desktop held by
  # scripts/wine_session.c from before the first test to the end, so that no
  # test starts while wine is ending or starting the session. Each test has
  # a timeout of its own in proportion to its size; 120 s is the fallback.
  x86_64-w64-mingw32-gcc-posix -O2 -Wall -Werror -o build-windows/wine_session.exe scripts/wine_session.c -luser32
  wineserver -k 2>/dev/null || true
  "${fixed[@]}" wineserver -p
  local ready="" session
  if "${fixed[@]}" timeout 300 wine cmd /c exit 0 >/dev/null 2>&1; then
    exec {session}< <("${fixed[@]}" wine build-windows/wine_session.exe 2>/dev/null)
    read -r -t 300 -u "$session" ready || true
  fi
  local status=0
  if [ "${ready%$'\r'}" != ready ]; then
    echo "Windows stage: the wine session in $WINEPREFIX did not start" >&2
    status=1
  else
    ctest_prefix=("${fixed[@]}")
    tests build-windows -j "$jobs" --output-on-failure --timeout 120 || status=$?
  fi
  wineserver -k 2>/dev/null || true
  [ -z "${session:-}" ] || exec {session}<&-
  discard build-windows
  return $status
}

# Every stage the options ask for runs, whatever the ones before it gave.
if [ $windows -ne 2 ] && [ $sanitize -ne 2 ]; then
  stage optimised optimised_stage
else
  left_out optimised "$([ $windows -eq 2 ] && echo --windows-only || echo --sanitize-only)"
fi
if [ $windows -ne 2 ] && [ $sanitize -ne 0 ]; then
  stage sanitizer sanitizer_stage
  stage "GC stress" gc_stress_stage
  discard build-sanitize
  stage ThreadSanitizer tsan_stage
else
  for name in sanitizer "GC stress" ThreadSanitizer; do
    left_out "$name" "$([ $windows -eq 2 ] && echo --windows-only || echo --no-sanitize)"
  done
fi
if [ $windows -ne 0 ] && [ $sanitize -ne 2 ]; then
  stage Windows windows_stage
else
  left_out Windows "$([ $windows -eq 0 ] && echo --no-windows || echo --sanitize-only)"
fi

# The last lines: each stage's result, duration and test counts, then what was
# skipped and why; the exit code is 1 when any stage failed.
echo "Stages:"
awk -F'\t' '{
    line = sprintf("  %-16s %s", $1 ":", $2)
    if ($3 != "") line = line ", " $3 " s"
    if ($4 != "" && $4 > 0) line = line ", " $4 " tests: " ($4 - $5 - $6) " passed, " $5 " failed, " $6 " skipped"
    else if ($2 == "failed") line = line ", before any test ran"
    print line
  }' "$state/results"
sort "$skipped" | uniq -c | sort -rn | awk '
  { n = $1; $1 = ""; sub(/^ /, ""); total += n; why = why (why == "" ? ": " : "; ") n ", " $0 }
  END { printf "Skipped %d test run%s%s\n", total, (total == 1 ? "" : "s"), why }'
if awk -F'\t' '$2 == "failed" || $2 ~ /^not run/ { bad = 1 } END { exit !bad }' "$state/results"; then
  # The failed tests by name, so that the run's last lines say which they are.
  if [ -s "$state/failed-tests" ]; then
    echo "Failed tests ($(wc -l < "$state/failed-tests")):"
    head -n 40 "$state/failed-tests" | sed 's/^/  /'
  fi
  echo "Failed: $(awk -F'\t' '$2 == "failed" || $2 ~ /^not run/ { printf "%s%s", (n++ ? ", " : ""), $1 }' "$state/results")"
  exit 1
fi
