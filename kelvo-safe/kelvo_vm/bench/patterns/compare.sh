#!/usr/bin/env bash
# Runs every pattern of this folder on each engine, interleaved (run 1 of
# every engine, then run 2, ...), pinned to one core, and prints the median
# wall and CPU (user+sys) seconds and each engine's ratio to the last one.
#   compare.sh [-n RUNS] [-c CORE] LABEL=COMMAND...
# A node command runs the pattern through script.js, as a classic script:
#   compare.sh before=main/build/bin/kelvo_shell after=build/bin/kelvo_shell "jitless=node --jitless"
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=5 core=0
while getopts 'n:c:' opt; do
  case $opt in n) runs=$OPTARG ;; c) core=$OPTARG ;; *) sed -n '2,8p' "$0"; exit 2 ;; esac
done
shift $((OPTIND - 1))
(( $# > 0 )) || { sed -n '2,8p' "$0"; exit 2; }
labels=() cmds=()
for e in "$@"; do
  labels+=("${e%%=*}")
  cmd=${e#*=}
  [[ $cmd =~ ^(.*/)?node([[:space:]]|$) ]] && cmd="$cmd $here/script.js"
  cmds+=("$cmd")
done
patterns=()
for f in "$here"/*.js; do [[ $(basename "$f") == script.js ]] || patterns+=("$(basename "$f" .js)"); done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
declare -A wall cpu out
for ((r = 0; r < runs; r++)); do
  for p in "${patterns[@]}"; do
    for i in "${!cmds[@]}"; do
      # shellcheck disable=SC2086
      /usr/bin/time -o "$tmp/t" -f '%e %U %S' taskset -c "$core" ${cmds[$i]} "$here/$p.js" >"$tmp/o" 2>/dev/null
      read -r w u s <"$tmp/t"
      wall[$p,$i]+="$w "
      cpu[$p,$i]+="$(echo "$u + $s" | bc) "
      o=$(tail -1 "$tmp/o")
      if [[ -n ${out[$p]:-} && ${out[$p]} != "$o" ]]; then echo "# $p: ${labels[$i]} printed $o, not ${out[$p]}" >&2; fi
      out[$p]=$o
    done
  done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {printf "%.2f", a[int((NR+1)/2)]}'; }
last=$((${#cmds[@]} - 1))
for kind in wall cpu; do
  printf '\nMedian %s seconds of %d runs, and the ratio to %s\n%-30s' "$kind" "$runs" "${labels[$last]}" pattern
  for l in "${labels[@]}"; do printf ' %9s' "$l"; done
  for l in "${labels[@]:0:$last}"; do printf ' %9s' "$l/${labels[$last]:0:3}"; done
  echo
  for p in "${patterns[@]}"; do
    declare -a m=()
    for i in "${!cmds[@]}"; do
      if [[ $kind == wall ]]; then m[$i]=$(echo "${wall[$p,$i]}" | median); else m[$i]=$(echo "${cpu[$p,$i]}" | median); fi
    done
    printf '%-30s' "$p"
    for i in "${!cmds[@]}"; do printf ' %9s' "${m[$i]}"; done
    for ((i = 0; i < last; i++)); do printf ' %9.2f' "$(echo "${m[$i]} / ${m[$last]}" | bc -l)"; done
    echo
  done
done
echo "# load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
