#!/usr/bin/env bash
# Runs qw_gesture once per tree and compares its answers.
set -u
tool=$1
failures=0
expect() {
  local want=$1 json=$2 got
  got=$("$tool" "$json" 2>&1)
  local rc=$?
  if [ "$got" != "$want" ] || [ $rc -ne 0 ]; then
    printf 'FAIL: %s\n  want: %s\n  got:  %s (exit %d)\n' "$json" "$want" "$got" $rc
    failures=$((failures + 1))
  fi
}
expect 0x00000001 '{"listened":["5:touchstart"],"nodes":[[5,null,"auto"]],"node":5}'
expect 0x00000001 '{"listened":[],"nodes":[[4,null,"pan-x"],[5,4,"pan-y"]],"node":5}'
expect 0x00000000 '{"listened":[],"nodes":[[5,null,"  PAN-X pinch-zoom "]],"node":5}'
expect 0x00000001 '{"listened":[],"nodes":[[5,null,"pan-xy"]],"node":5}'
expect 0x00000000 '{"listened":[],"nodes":[[5,null,"pan-x-foo"]],"node":5}'
expect 0x00000000 '{"listened":[],"nodes":[[5,null,"pan-left"]],"node":5}'
expect 0x00010001 '{"listened":[],"nodes":[[4,null,"none"],[5,4,"pan-x"]],"node":5}'
expect 0x00000000 '{"listened":[],"nodes":[[4,null,"manipulation"],[5,4,"manipulation"]],"node":5}'
expect 0x00000001 '{"listened":["9:pointerdown"],"nodes":[[5,null,"none"]],"node":9}'
expect 0x00000000 '{"listened":[],"nodes":[[5,null,"none"]],"node":9}'
expect 0x00010001 '{"listened":[],"nodes":[[4,null,"none"]],"node":0}'
if ! "$tool" '{"nodes":5}' >/dev/null 2>&1; then :; else echo "FAIL: a malformed tree is accepted"; failures=$((failures + 1)); fi
[ $failures -eq 0 ]
