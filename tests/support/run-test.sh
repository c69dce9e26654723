#!/bin/sh
# Runs one test program with private, empty XDG folders, so that it never
# reads or writes the user's settings or temporary files.
set -e
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/runtime" "$scratch/config" "$scratch/work"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export QOR_TEST_SCRATCH="$scratch/work"
export QT_QPA_PLATFORM=xcb
"$@"
