#!/bin/sh
# Installs what is needed, builds what ORB needs to start (orb, the simulated emulator, the
# mpasm tool and the example projects; no tests) and starts ORB on the simulated emulator.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh orb tarnwick-sim mpasm examples
exec build/orb/ui/orb --simulator XX build/data/examples/counter84.asm "$@"
