#!/bin/sh
# tools/aarch64-sysroot.sh ROOT
#
# Installs the host's cross tools when missing (cross compiler, qemu user emulation) and
# makes ROOT, an aarch64 root from Debian's arm64 packages: the interpreter, the SDL
# libraries and the Python packages the tests use, and what the cross build links
# against. Nothing for arm64 is installed on the host: apt runs with a state of its own
# next to ROOT (arm64 only, empty package status) and only downloads; the packages are
# unpacked into ROOT with dpkg-deb. ROOT/usr/bin/qb-python3 then runs the arm64
# interpreter through qemu-aarch64, as a host program, for the tests and their children.
set -eu
[ $# -eq 1 ] || { echo "usage: $0 ROOT" >&2; exit 2; }
mkdir -p "$1"
ROOT=$(cd "$1" && pwd)
APT=$ROOT.apt
STAMP=$ROOT/.complete

# The arm64 packages; their dependencies come along.
PKGS="libc6-dev libstdc++6 libgtest-dev libpython3.11-dev pybind11-dev python3.11 python3-pytest \
python3-pytest-xdist python3-sdl2 libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0"
HOST_PKGS="crossbuild-essential-arm64 qemu-user"

# Retries a command while another apt or dpkg holds the host's locks.
retry() {
  n=0
  until "$@"; do
    n=$((n + 1))
    [ $n -lt 30 ] || return 1
    echo "waiting for the package manager ($n)" >&2
    sleep 10
  done
}

missing=""
for p in $HOST_PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  retry $SUDO apt-get update -qq
  retry $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

# The root is made again whenever this script changes.
want=$(cksum <"$0")
[ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$want" ] && exit 0

rm -rf "$ROOT" "$APT"
mkdir -p "$ROOT" "$APT/state" "$APT/lists/partial" "$APT/cache/archives/partial"
: >"$APT/state/status"
cat >"$APT/apt.conf" <<EOF
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
Dir::State "$APT/state";
Dir::State::Lists "$APT/lists";
Dir::State::status "$APT/state/status";
Dir::Cache "$APT/cache";
EOF
apt-get -c "$APT/apt.conf" -qq update
apt-get -c "$APT/apt.conf" -qq -y --download-only install $PKGS >"$APT/download.log"

echo "unpacking $(ls "$APT"/cache/archives/*.deb | wc -l) arm64 packages into $ROOT"
# The merged /usr layout of a Debian system, so /lib/ld-linux-aarch64.so.1 is found.
mkdir -p "$ROOT/usr/lib" "$ROOT/usr/bin" "$ROOT/usr/sbin"
for d in lib bin sbin; do ln -s "usr/$d" "$ROOT/$d"; done
for deb in "$APT"/cache/archives/*.deb; do
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$ROOT" --keep-directory-symlink -f -
done

# Absolute links point into the root, not at the host: make them relative.
find "$ROOT" -type l -lname '/*' | while read -r link; do
  target=$(readlink "$link")
  rel=$(realpath -m --relative-to="$(dirname "$link")" "$ROOT$target")
  ln -sfn "$rel" "$link"
done

QEMU=$(command -v qemu-aarch64)
cat >"$ROOT/usr/bin/qb-python3" <<EOF
#!/bin/sh
# The arm64 interpreter under emulation. It gives its own path as the executable, so the
# processes it starts through sys.executable come back here.
exec "$QEMU" -L "$ROOT" -0 "$ROOT/usr/bin/qb-python3" "$ROOT/usr/bin/python3.11" "\$@"
EOF
chmod +x "$ROOT/usr/bin/qb-python3"
"$ROOT/usr/bin/qb-python3" -c "import platform, sdl2, sdl2.sdlttf, sdl2.sdlimage, pytest; print('arm64 interpreter:', platform.machine(), platform.python_version())"
echo "$want" >"$STAMP"
