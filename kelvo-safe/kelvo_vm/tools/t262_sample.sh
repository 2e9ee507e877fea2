#!/usr/bin/env bash
# Writes the fixed sample of the test262 selection that the Windows stage
# runs through kelvo_shell under wine (and the optimised build on Linux, for
# the same pass list): of the selection's test files, _FIXTURE files left
# out, sorted bytewise, every 160th from the first.
#   kelvo-safe/kelvo_vm/tools/t262_sample.sh SHARED_DIR > kelvo-safe/kelvo_vm/tests/data/t262-sample.txt
set -euo pipefail
tarball="${1:?usage: t262_sample.sh SHARED_DIR}/data/test262/test262.tar.gz"
echo "# Every 160th test file of the test262 selection, sorted bytewise (kelvo-safe/kelvo_vm/tools/t262_sample.sh)."
tar tzf "$tarball" | sed -n 's|^\./||; /^test\/.*\.js$/p' | grep -v _FIXTURE | LC_ALL=C sort | awk 'NR % 160 == 1'
