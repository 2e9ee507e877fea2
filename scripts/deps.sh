#!/usr/bin/env bash
# Installs the Debian packages of the named sets, or says which are missing.
#   scripts/deps.sh [main] [windows] [picture]    (no set: all three, for scripts/test.sh)
# main: what the build needs. windows: the Windows stage (the mingw-w64 cross
# compiler, wine and the GoogleTest sources). picture: the test client's
# pictures (--png: cairo) and its real text (--text-font: FreeType, fontconfig
# and the DejaVu fonts). Run as root it installs what is missing; otherwise a
# missing main package is an error and the other sets are left out with a
# word on why.
set -euo pipefail
main=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev ccache python3)
windows=(g++-mingw-w64-x86-64-posix wine wine64 googletest)
picture=(libcairo2-dev pkg-config libfreetype-dev libfontconfig-dev fonts-dejavu-core)
sets=("$@")
[ ${#sets[@]} -eq 0 ] && sets=(main windows picture)
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing_main=() missing_windows=() missing_picture=()
for set in "${sets[@]}"; do
  case "$set" in
    main) for p in "${main[@]}"; do installed "$p" || missing_main+=("$p"); done ;;
    windows) for p in "${windows[@]}"; do installed "$p" || missing_windows+=("$p"); done ;;
    picture) for p in "${picture[@]}"; do installed "$p" || missing_picture+=("$p"); done ;;
    *) echo "usage: scripts/deps.sh [main] [windows] [picture]" >&2; exit 2 ;;
  esac
done
if [ "$(id -u)" -eq 0 ]; then
  all=("${missing_main[@]}" "${missing_windows[@]}" "${missing_picture[@]}")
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
  echo "the test client's pictures (--png, --text-font) need: sudo apt-get install ${missing_picture[*]}" >&2
fi
[ ${#missing_main[@]} -eq 0 ] && exit 0
echo "missing Debian packages; install them with:" >&2
echo "  sudo apt-get install ${missing_main[*]}" >&2
exit 1
