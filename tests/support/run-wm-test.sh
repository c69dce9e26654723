#!/bin/sh
# Runs one windowed test under a real window manager: an X server of its own
# (xvfb-run picks a free display) with openbox, which frames, places and
# stacks the windows as a desktop does. Then as run-test.sh.
set -e
here=$(cd "$(dirname "$0")" && pwd)
command -v openbox >/dev/null || { echo "openbox is not installed (scripts/install-deps)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    openbox --sm-disable >/dev/null 2>&1 &
    wm=$!
    # The test waits for the frames the window manager puts on its windows.
    sh "$0" "$@"
    status=$?
    kill $wm 2>/dev/null
    exit $status
' "$here/run-test.sh" "$@"
