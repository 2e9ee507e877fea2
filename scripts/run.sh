#!/usr/bin/env bash
# The main job: builds the widget helper, the sandbox launcher and the test
# client, then starts the helper the way the client does, locked down in its
# sandbox with the channel inherited, and shows the exchange: the sample
# widget hello.html on a hosting stream, drawn by the widget renderer (the
# client answers its font requests and shows a line per paint), and a probe. Extra
# arguments go to the test client (see build/bin/widget_helper_client --help);
# --png FILE writes the picture of the widget's first paint.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target QuillmarWidgetHelper sandbox_launch widget_helper_client >/dev/null
exec build/bin/widget_helper_client --sandbox --hosting --bundles tools/samples/bundles \
  --widget tools/samples/widgets/hello.html --probe '1+1' --linger 500 "$@"
