#!/bin/sh
# Records the browser goldens of the layout oracle: the metrics page, every
# page of the style corpus and every page of the layout corpus with its
# images. Needs Debian's chromium; CI never runs this.
set -e
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
if ! command -v chromium >/dev/null 2>&1; then
  echo "run: apt-get install -y chromium"
  exit 2
fi
chromium --version
python3 "$here/make_font.py" "$here/FoliaTest.ttf"
python3 "$here/make_metrics_page.py" "$here/000-metrics.html"
python3 "$here/chromium_dump.py" --script "$here/metrics_dump.js" "$here/000-metrics.html"
python3 "$here/chromium_dump.py" -j 4 --script "$here/style_dump.js" --suffix .chromium-style.txt \
  "$root"/folia/tests/style-corpus/*.html
python3 "$here/make_png.py" "$root/folia/tests/layout-corpus" 200x100 16x16 20x20
python3 "$here/chromium_dump.py" -j 4 "$root"/folia/tests/layout-corpus/*.html
python3 "$here/check_metrics.py" "$here/000-metrics.html" "$here/000-metrics.chromium.txt"
