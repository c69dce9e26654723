#!/bin/sh
# Runs one windowed test as a native Wayland client: a compositor of its own
# (Weston's headless backend, drawing with pixman, on a private socket, with
# its screenshot protocol on) and private, empty XDG folders as run-test.sh
# gives them. No X server is reachable from the test.
set -e
command -v weston >/dev/null || { echo "weston is not installed (scripts/install-deps)" >&2; exit 1; }
scratch=$(mktemp -d)
mkdir -m 700 "$scratch/runtime" "$scratch/config" "$scratch/work"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export QOR_TEST_SCRATCH="$scratch/work"
socket=qortest-wayland
weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 --socket=$socket --idle-time=0 \
       --debug >"$scratch/weston.log" 2>&1 &
compositor=$!
trap 'kill $compositor 2>/dev/null; wait $compositor 2>/dev/null; rm -rf "$scratch"' EXIT
tries=0
until [ -S "$XDG_RUNTIME_DIR/$socket" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 $compositor 2>/dev/null; then
        echo "weston did not start:" >&2
        cat "$scratch/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done
export WAYLAND_DISPLAY=$socket
export QT_QPA_PLATFORM=wayland
unset DISPLAY
"$@"
