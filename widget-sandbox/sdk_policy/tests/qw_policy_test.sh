#!/usr/bin/env bash
# Runs the qw_policy tool once per command and compares its one-line answers.
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
expect() {
  local want=$1; shift
  local got
  got=$("$@" 2>&1)
  local rc=$?
  if [ "$got" != "$want" ] || [ $rc -ne 0 ]; then
    printf 'FAIL: %s\n  want: %s\n  got:  %s (exit %d)\n' "$*" "$want" "$got" $rc
    failures=$((failures + 1))
  fi
}
release="the bundles and the glue must come from one release (rebuild the bundles from the release that built this helper)"
printf '/* widget-sandbox version=9.9.9 protocol=1 profile=1 sdk=1 */\nvar x;\n' >"$work/ok.js"
printf '/* widget-sandbox version=0.6.5 protocol=1 profile=1 sdk=1 */\r\nvar x;\n' >"$work/crlf.js"
expect match "$tool" stamp sandbox-bundle.js "$work/ok.js"
expect "sandbox-bundle.js has no version stamp, this glue is widget-sandbox 0.6.5 (protocol 1, profile 1, sdk 1): $release" \
  "$tool" stamp sandbox-bundle.js "$work/crlf.js"
expect "$(printf 'refused 1000\nallowed 500\nrefused 1000\nallowed 500')" \
  bash -c "printf 'charge 180 0\ncheck frame 50\ncheck event 50\ncheck frame 950\ncheck frame 1050\n' | '$tool' budget 100 1000 0 500"
expect "use 100 carry 100 streak -1" bash -c "printf 'charge 300 0\nstate 0\n' | '$tool' budget 100 1000 0 500"
expect "https://example.com/A/b?x=%2f#F" "$tool" link openLink 'HTTPS://Example.COM/A/b?x=%2f#F'
expect refused "$tool" link openQuillmarLink https://example.com/
expect '{"kind":"notification","style":"warning"}' "$tool" haptic '["notification","warning"]'
expect '{"kind":"selection"}' "$tool" haptic '["selection"]'
expect refused "$tool" copy ""
expect bottom "$tool" anchor '"bottom"'
expect refused "$tool" short '"€€€€€€€€€€€€€€€€€€€€€€"'
expect zh-Hant-HK "$tool" locale zh-Hant-HK
expect refused "$tool" chat Group
expect '{"viewer":{"id":7,"last_name":"Li"},"refused":["first_name","username"]}' \
  "$tool" viewer '{"id":7,"first_name":"","last_name":"Li","username":"abcd"}'
expect '{"viewer":null,"refused":[]}' "$tool" viewer '{"id":9007199254740992}'
expect '{"local":{"a":"22"}}' "$tool" commit '{"local":{"a":"1","a":"22"}}'
expect '{"local":{},"session":{"b":"c"}}' "$tool" commit '{"session":{"b":"c"},"local":{}}'
expect 'refused: a storage commit that is not { local?, session? } objects of strings within 4096 bytes each; the client keeps the previous content' \
  "$tool" commit '{"local":[]}'
expect ignored "$tool" commit '{"local":{"a":"b"}}' preview
expect '{"local":{"a":"b"},"session":{}} true' "$tool" preload '{"local":{"a":"b"},"session":{}}'
expect '[1,"signData",{"type":"text","text":"hi"}]' "$tool" wallet signData '{"type":"text","text":"hi"}'
expect refused "$tool" wallet sendTransaction '{"messages":[]}'
expect 2 "$tool" options '{"wallet":true,"x":1}'
expect "true network=-3 from=-" "$tool" network '{"network":"-3"}'
expect "false network=- from=-" "$tool" network '{"from":7}'
# Command lines it does not take.
for bad in "" "link openLink" "haptic [" "wallet sign {}" "commit {} later" "budget 1 2 3"; do
  # shellcheck disable=SC2086
  "$tool" $bad >/dev/null 2>&1
  rc=$?
  if [ $rc -ne 2 ]; then
    printf 'FAIL: qw_policy %s exits %d, not 2\n' "$bad" $rc
    failures=$((failures + 1))
  fi
done
if ! printf 'charge x 0\n' | "$tool" budget 1 2 3 4 >/dev/null 2>&1; [ "${PIPESTATUS[1]}" -ne 2 ]; then
  echo "FAIL: a bad budget command does not exit 2"
  failures=$((failures + 1))
fi
[ $failures -eq 0 ] && echo "qw_policy: all answers as expected"
exit $failures
