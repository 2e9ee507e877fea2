#!/bin/sh
# Paints every page of the corpus with folia-paint-dump and compares the
# output with the page's golden NAME.paint.txt where there is one; every
# page must paint balanced (exit 0).
# usage: check.sh TOOL UA CORPUS OUT
tool=$1 ua=$2 corpus=$3 out=$4
mkdir -p "$out" || exit 2
status=0
for page in "$corpus"/*.html; do
  name=$(basename "$page" .html)
  flags=$(sed -n "s/^$name //p" "$corpus/flags.txt")
  # shellcheck disable=SC2086
  if ! "$tool" --ua "$ua" $flags "$page" > "$out/$name.paint.txt" 2> "$out/$name.stderr"; then
    echo "$name: folia-paint-dump failed"; cat "$out/$name.stderr"; status=1; continue
  fi
  if [ -f "$corpus/$name.paint.txt" ] && ! diff -u "$corpus/$name.paint.txt" "$out/$name.paint.txt"; then
    echo "$name: output differs from its golden"; status=1
  fi
done
exit $status
