#!/usr/bin/env bash
# Installs the Debian packages the build needs, or says which are missing.
# The Windows stage's packages (the mingw-w64 cross compiler, wine and the
# GoogleTest sources) and cairo for the test client's pictures are installed
# too when run as root; without them the stage and the picture tool are left
# out and say why.
set -euo pipefail
need=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev ccache python3)
windows=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
picture=(libcairo2-dev pkg-config)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=()
for p in "${need[@]}"; do installed "$p" || missing+=("$p"); done
missing_windows=()
for p in "${windows[@]}"; do installed "$p" || missing_windows+=("$p"); done
missing_picture=()
for p in "${picture[@]}"; do installed "$p" || missing_picture+=("$p"); done
if [ "$(id -u)" -eq 0 ]; then
  all=("${missing[@]}" "${missing_windows[@]}" "${missing_picture[@]}")
  [ ${#all[@]} -eq 0 ] && exit 0
  echo "installing: ${all[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${all[@]}" >/dev/null
  exit 0
fi
if [ ${#missing_windows[@]} -ne 0 ]; then
  echo "the Windows stage needs: sudo apt-get install ${missing_windows[*]}" >&2
fi
if [ ${#missing_picture[@]} -ne 0 ]; then
  echo "the test client's pictures (--png) need: sudo apt-get install ${missing_picture[*]}" >&2
fi
[ ${#missing[@]} -eq 0 ] && exit 0
echo "missing Debian packages; install them with:" >&2
echo "  sudo apt-get install ${missing[*]}" >&2
exit 1
