#!/bin/sh
# Installs what is needed, builds what ORB needs to start (orb, the simulated emulator, the
# mpasm tool and the example projects; no tests) and opens the example project in ORB on the
# simulated emulator: the demo keeps its own ORB.INI in the build tree (COM1 is the simulated
# port there), so it runs on any machine and leaves your own ORB.INI as it is.
set -e
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/build.sh orb tarnwick-sim mpasm examples
demo_ini="$PWD/build/demo/ORB.INI"
if [ ! -f "$demo_ini" ]; then
    mkdir -p "$(dirname "$demo_ini")"
    printf '[ORB]\r\nCOMDEV1=sim\r\n' >"$demo_ini"
fi
ORB_INI="$demo_ini" exec build/orb/ui/orb build/data/examples/counter84.asm "$@"
