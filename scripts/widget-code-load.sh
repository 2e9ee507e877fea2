#!/usr/bin/env bash
# How much code a widget loads on its default heap: each script runs as a widget page through the
# test client (sandboxed, hosting stream), and the line says whether it loaded and the heap after it,
# or the stop the helper sent.
#
#   scripts/widget-code-load.sh [-b BUILD] FILE.js ...      each script as one page
#   scripts/widget-code-load.sh [-b BUILD] --plain           the largest page of plain small
#                                                            functions that loads (10 KB steps)
#   BUILD: the build folder (default build); its bin/ holds widget_helper_client and the helper.
# A script's console.log is a no-op on the page (widgets have no console).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [[ ${1:-} == -b ]]; then build=$(cd "$2" && pwd); shift 2; fi
client=$build/bin/widget_helper_client
[[ -x $client ]] || { echo "widget-code-load: $client is missing: build widget_helper_client, QuillmarWidgetHelper and sandbox_launch" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

page() {  # script file -> prints "loaded heap N" or "stopped: ..." for it as a page
  { echo '<p>code</p><script>var console = {log: function () {}};</script><script>'
    cat "$1"; echo
    echo '</script><script>widget.log("all scripts loaded");</script>'; } >"$tmp/page.html"
  timeout 120 "$client" --sandbox --hosting --bundles "$root/tools/samples/bundles" --widget "$tmp/page.html" >"$tmp/out" 2>&1
  if grep -q '^  log info: all scripts loaded' "$tmp/out"; then
    echo "loaded, heap $(grep -o 'heap [0-9]* bytes' "$tmp/out" | tail -1 | cut -d' ' -f2) bytes"
  else
    local why; why=$(grep -o 'the widget was stopped: "[^"]*"' "$tmp/out" | head -1)
    echo "not loaded: ${why:-$(tail -1 "$tmp/out")}"
  fi
}

plain() {  # KB -> a script of about KB kilobytes of small plain functions, called once at the end
  python3 - "$1" >"$tmp/plain.js" <<'PY'
import sys
target = int(sys.argv[1]) * 1024
out, i, size = [], 0, 0
while size < target:
    f = ("function item_%d(list, limit) {\n  var total = 0, name = \"item %d\";\n"
         "  for (var k = 0; k < list.length && k < limit; k++) {\n"
         "    if (list[k] > %d) total += list[k] * 2; else total -= 1;\n  }\n"
         "  return {name: name, total: total, big: total > limit};\n}\n") % (i, i, i % 97)
    out.append(f); size += len(f); i += 1
out.append("var sum = 0;\nfor (var j = 0; j < %d; j += 97) sum += item_0([j, 1, 2], 3).total;\n" % i)
sys.stdout.write("".join(out))
PY
}

if [[ ${1:-} == --plain ]]; then
  lo=0 hi=2000  # KB: lo loads, hi does not
  plain $hi; [[ $(page "$tmp/plain.js") == loaded* ]] && { echo "a page of ${hi} KB of plain code loads"; exit 0; }
  while (( hi - lo > 10 )); do
    mid=$(( (lo + hi) / 20 * 10 ))
    plain $mid
    if [[ $(page "$tmp/plain.js") == loaded* ]]; then lo=$mid; else hi=$mid; fi
  done
  plain $lo; echo "the largest page of plain code that loads: ${lo} KB ($(page "$tmp/plain.js")); ${hi} KB: $(plain $hi; page "$tmp/plain.js")"
  exit 0
fi
(( $# > 0 )) || { sed -n '2,11p' "$0"; exit 2; }
for f in "$@"; do printf '%-16s %8s B  %s\n' "$(basename "$f" .js)" "$(stat -c %s "$f")" "$(page "$f")"; done
