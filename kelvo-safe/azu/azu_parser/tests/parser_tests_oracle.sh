#!/usr/bin/env bash
# Parser-tests oracle: installs the test262-parser-tests package into the
# build folder (never into the repository) and runs the conformance tool over
# it. Exits 77 (skipped) when npm or the registry is not available.
#   parser_tests_oracle.sh TOOL WORK_DIR EXPECTED_FILE
set -u
tool=$1 work=$2 expected=$3
pkg="$work/node_modules/test262-parser-tests"
if [ ! -d "$pkg/pass" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "npm is not available: skipping"
    exit 77
  fi
  mkdir -p "$work"
  if ! timeout 300 npm install --no-save --ignore-scripts --no-audit --no-fund --prefix "$work" \
      test262-parser-tests@0.0.5 >"$work/npm.log" 2>&1; then
    echo "could not install test262-parser-tests@0.0.5: skipping"
    cat "$work/npm.log"
    exit 77
  fi
fi
exec "$tool" --parser-tests -j 4 --expected "$expected" "$pkg"
