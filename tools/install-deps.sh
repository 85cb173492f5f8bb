#!/bin/sh
# Installs the Debian packages the build and the tests need, only those missing.
set -eu
PKGS="cmake g++ make pybind11-dev python3-dev python3-pytest python3-sdl2 \
libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 fonts-dejavu-core \
libgtest-dev live-manual-epub desktop-base xvfb python3.11-dbg \
clang-14 libclang-rt-14-dev"
missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
