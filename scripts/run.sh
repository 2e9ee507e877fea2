#!/usr/bin/env bash
# The main job: builds the widget helper, the sandbox launcher and the test
# client, then starts the helper the way the client does, locked down in its
# sandbox with the channel inherited, and shows the exchange. Extra arguments
# go to the test client (see build/bin/widget_helper_client --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target QuillmarWidgetHelper sandbox_launch widget_helper_client >/dev/null
exec build/bin/widget_helper_client --sandbox "$@"
