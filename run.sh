#!/bin/sh
# Installs what is needed, builds everything and starts ORB on the simulated emulator.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh
exec build/orb/ui/orb --simulator XX build/data/examples/counter84.asm "$@"
