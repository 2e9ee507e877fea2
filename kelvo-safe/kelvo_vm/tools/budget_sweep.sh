#!/usr/bin/env bash
# The built-in budget sweep as a table: for each case of the sweep fixture,
# the steps charged at n and their growth at 2n and 4n, and how long past a
# deadline kelvo_shell stops when the case runs over and over at a large size.
#
#   budget_sweep.sh SHELL [DEADLINE_MS] [STOP_SIZE]
#
# SHELL is a kelvo_shell; a shell without the charged-steps counter prints
# the stop times alone. Times are the machine's: this is a tool run, not a test.
set -euo pipefail
shell=${1:?usage: budget_sweep.sh SHELL [DEADLINE_MS] [STOP_SIZE]}
deadline=${2:-200}
size=${3:-100000}
sweep=$(cd "$(dirname "$0")/../tests/shell/budgets" && pwd)/builtin_sweep.js
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A growth
{ echo 'var SWEEP_VERBOSE = 1;'; cat "$sweep"; } >"$work/verbose.js"
if "$shell" "$work/verbose.js" >"$work/growth.txt" 2>/dev/null; then
  while IFS=$'\t' read -r name one two four verdict; do
    growth[$name]="$one"$'\t'"$two"$'\t'"$four"$'\t'"$verdict"
  done <"$work/growth.txt"
fi

printf 'built-in\tsteps at n\tx at 2n\tx at 4n\tgrowth\tstop past %s ms\n' "$deadline"
grep -o '^  \["[^"]*"' "$sweep" | sed 's/^  \["//; s/"$//' | while read -r name; do
  { printf 'var SWEEP_STOP = "%s"; var SWEEP_SIZE = %s;\n' "$name" "$size"; cat "$sweep"; } >"$work/stop.js"
  start=$(date +%s%N)
  # A case that never stops is cut off at twenty times the deadline.
  timeout $((deadline * 20 / 1000 + 1)) "$shell" --timeout-ms "$deadline" "$work/stop.js" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  past=$(( (end - start) / 1000000 - deadline ))
  printf '%s\t%s\t%s\n' "$name" "${growth[$name]:-	-	-	-}" "$past"
done
