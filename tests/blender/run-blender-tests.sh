#!/bin/sh
# The Blender add-on and Blender files against the Blender on this machine
# (Debian's; scripts/install-deps installs it), in one start of Blender with
# its factory settings and a scratch home, so that nothing of the user's is
# read or changed. Exits with 77 (skipped) when there is no Blender.
#   run-blender-tests.sh SOURCE_DIR BUILD_DIR ADDON_ZIP
set -eu
src=$1
build=$2
zip=$3
if ! command -v blender >/dev/null 2>&1; then
    echo "blender tests: no blender on PATH (scripts/install-deps installs it)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/runtime" "$scratch/config" "$scratch/data" "$scratch/cache"
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
unset QOR_BLENDER QOR_BLENDER_TIMEOUT
# The glTF add-on of Blender writes its log lines; only the tests' own are wanted on failure.
blender --background --factory-startup --python-exit-code 1 --python "$src/tests/blender/addon_test.py" \
    -- "$src" "$build" "$zip" "$scratch/work" >"$scratch/log" 2>&1 || {
    cat "$scratch/log"
    exit 1
}
grep -E '^(test_|Ran |OK)' "$scratch/log"
