#!/usr/bin/env bash
# The main job: builds the widget helper, the sandbox launcher and the test
# client, then starts the helper the way the client does, locked down in its
# sandbox with the channel inherited, and shows the exchange in words: the
# sample widget hello.html (or --widget FILE) on a hosting stream, drawn by the
# widget renderer (the client answers its font requests and shows a line per
# paint). Extra arguments go to the test client (build/bin/widget_helper_client
# --help describes them); relative paths in them are the caller's, for instance:
#   scripts/run.sh --tap 20,20 --widget tools/samples/widgets/tap.html
#   scripts/run.sh --png hello.png --probe 1+1
# It prints each step before it runs it; its exit code is the test client's.
# Arguments the client refuses are refused before the build (by the client
# already built, when there is one), with the client's exit code 2.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
step() { echo "run.sh: $*"; }
sets=(main)
widget=tools/samples/widgets/hello.html
widget_given=
# The values of the options that name files are made absolute against the
# caller's folder, since the client runs from the checkout.
args=()
previous=
for a in "$@"; do
  case "$a" in --png | --text-font) sets=(main picture) ;; esac
  case "$previous" in
    --widget | --png | --bundles | --helper)
      [[ "$a" = /* ]] || a=$caller/$a
      [ "$previous" = --widget ] && widget=$a && widget_given=1
      ;;
    --text-font)
      # A font file (a path, or a file in the caller's folder) is the caller's;
      # a fontconfig family stays as it is.
      if [[ "$a" != /* ]] && [[ "$a" = */* || -f "$caller/$a" ]]; then a=$caller/$a; fi
      ;;
  esac
  args+=("$a")
  previous=$a
done
defaults=(--widget "$root/tools/samples/widgets/hello.html")
[ -n "$widget_given" ] && defaults=()
client_args=(--sandbox --hosting --bundles "$root/tools/samples/bundles" ${defaults[@]+"${defaults[@]}"} ${args[@]+"${args[@]}"})
client=build/bin/widget_helper_client
# A client already built checks the arguments before the build does anything:
# the client's own reading of them, so a mistyped flag costs no build. A
# client older than its source may not know a flag that is new, and one built
# without the picture tool may be built again with it: those go on to the build.
if [ -x "$client" ]; then
  # --check-args goes first: after a valued flag given last (--png), it would
  # be taken as that flag's value and the whole widget would run.
  if ! answer=$("$client" --check-args "${client_args[@]}" 2>&1); then
    if [ "$client" -nt tools/helper_client.cpp ] && [[ "$answer" != *"no picture tool"* ]]; then
      echo "$answer" >&2
      exit 2
    fi
  elif [ -n "$answer" ]; then
    # --help: the client's text, without a build.
    echo "$answer"
    exit 0
  fi
fi
step "checking the Debian packages it needs (${sets[*]}) ..."
bash scripts/deps.sh "${sets[@]}"
step "configuring the build in build/ ..."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
step "building the helper, the sandbox launcher and the test client (the first build takes several minutes) ..."
log=build/run-build.log
# Ninja's "[done/total]" lines become one progress line per tenth of the work.
if ! cmake --build build -j "${QM_JOBS:-$(nproc)}" --target QuillmarWidgetHelper sandbox_launch widget_helper_client 2>&1 |
  tee "$log" | awk -F'[][/]' '/^\[[0-9]+\/[0-9]+\]/ {
      step = int($2 * 10 / $3); if (step > shown) { shown = step; printf "run.sh:   built %d of %d (%d%%)\n", $2, $3, step * 10; fflush() } }
    /^ninja: no work to do/ { print "run.sh:   already built"; fflush() }'; then
  step "the build failed; its last lines (the whole log is $log):"
  tail -n 30 "$log"
  exit 2
fi
step "starting the helper in its sandbox, with the test client showing the exchange with $widget ..."
exec "$client" "${client_args[@]}"
