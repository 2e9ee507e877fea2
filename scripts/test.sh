#!/usr/bin/env bash
# Builds everything and runs every test: the optimised build, then the
# AddressSanitizer + UndefinedBehaviorSanitizer build, then a ThreadSanitizer
# build of the components whose threads share state (skip both sanitizer
# stages with --no-sanitize, or run only them with --sanitize-only).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
sanitize=1
for a in "$@"; do
  case "$a" in
    --no-sanitize) sanitize=0 ;;
    --sanitize-only) sanitize=2 ;;
    *) echo "usage: scripts/test.sh [--no-sanitize|--sanitize-only]" >&2; exit 2 ;;
  esac
done
jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths relative to the checkout, so that another clone of the same sources hits the cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600
}
if [ $sanitize -ne 2 ]; then
  run build -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DQM_ONLY="
fi
if [ $sanitize -ne 0 ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQM_SANITIZE=ON -DQM_BENCHMARKS=OFF "-DQM_ONLY="
  threaded="platform/threads;platform/lockdown;platform;wire;remote;ends;widget-sandbox/stream;widget-sandbox/js"
  threaded="$threaded;widget-sandbox/host;widget-sandbox/sdk_policy;tools/fakes;helper_ffi;tools;tools/sandbox_launch;folia/names"
  TSAN_OPTIONS=halt_on_error=1 \
    run build-tsan -DCMAKE_BUILD_TYPE=Debug -DQM_TSAN=ON -DQM_BENCHMARKS=OFF "-DQM_ONLY=$threaded"
fi
