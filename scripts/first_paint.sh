#!/usr/bin/env bash
# Times the first paint of a page through the client, for one or more builds,
# their runs interleaved so that the machine's load falls on each alike.
# usage: scripts/first_paint.sh [-n RUNS] [-w PAGE] BIN_DIR [BIN_DIR...]
#   BIN_DIR: a build's bin folder (widget_helper_client, QuillmarWidgetHelper and
#   sandbox_launch side by side); each build runs with the sample bundles of its
#   own source tree (BIN_DIR/../../tools/samples/bundles) when there are any.
#   PAGE defaults to tools/samples/widgets/cards.html.
# Prints, per folder, the median, lowest and quartiles of the "first paint" times.
set -euo pipefail
runs=15
page=$(cd "$(dirname "$0")/.." && pwd)/tools/samples/widgets/cards.html
while getopts "n:w:" o; do
  case $o in
    n) runs=$OPTARG ;;
    w) page=$OPTARG ;;
    *) sed -n '2,9p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,9p' "$0"; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
declare -A times
for _ in $(seq "$runs"); do
  for dir in "$@"; do
    bundles=$dir/../../tools/samples/bundles
    [ -d "$bundles" ] || bundles=$here/tools/samples/bundles
    line=$("$dir/widget_helper_client" --sandbox --hosting --bundles "$bundles" --widget "$page" 2>&1 |
      grep '^summary:' || true)
    ms=$(sed -nE 's/.*first paint ([0-9]+) ms.*/\1/p' <<<"$line")
    [ -n "$ms" ] || { echo "no first paint from $dir: $line" >&2; exit 1; }
    times[$dir]+="$ms "
  done
done
for dir in "$@"; do
  read -r -a sorted <<<"$(tr ' ' '\n' <<<"${times[$dir]}" | sed '/^$/d' | sort -n | tr '\n' ' ')"
  n=${#sorted[@]}
  if ((n % 2)); then median=${sorted[n / 2]}; else median=$(((sorted[n / 2 - 1] + sorted[n / 2]) / 2)); fi
  echo "$dir: $n runs, median $median ms, lowest ${sorted[0]} ms, quartiles ${sorted[n / 4]}-${sorted[3 * n / 4]} ms"
done
