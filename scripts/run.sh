#!/usr/bin/env bash
# The main job: builds the widget helper and the test client, then starts the
# helper the way the client does (over an inherited pipe end) and shows what happened.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target QuillmarWidgetHelper widget_helper_testbed
exec build/bin/widget_helper_testbed build/bin/QuillmarWidgetHelper "$@"
