#!/bin/sh
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: packages already present are not touched.
set -e

PACKAGES="
build-essential cmake ninja-build pkg-config
qt6-base-dev qt6-base-dev-tools libgl-dev
libgtest-dev libgmock-dev googletest libbenchmark-dev
gputils gpsim
xvfb xauth x11-utils xdotool openbox imagemagick libx11-dev
dpkg-dev file
libqscintilla2-qt6-dev poppler-utils
libncurses-dev tmux
nlohmann-json3-dev libedit-dev
clang libclang-rt-14-dev clang-format clang-tidy
lintian appstream desktop-file-utils man-db groff-base
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi
echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
