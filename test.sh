#!/bin/sh
# Installs what is needed, checks the sources (clang-format, the include layers), builds
# everything and runs every test. With CI set (.ci/run sets it) the build is the ci preset's,
# where every compiler warning is an error; otherwise the development preset's. Both build in
# build/.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
case "${CI:-}" in
"" | false | 0) preset=development ;;
*) preset=ci ;;
esac
scripts/build.sh --preset "$preset"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" --timeout 600
