#!/bin/sh
# Installs the build into scratch folders (through `make install-files` with
# PREFIX and DESTDIR, and through `cmake --install --prefix`), checks that
# both give the same tree, and checks that tree as a desktop reads it
# (installed-tree-check.sh).
#   install-check.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install check: $*" >&2; exit 1; }

make -s -C "$src" install-files BUILD="$build" PREFIX=/usr DESTDIR="$scratch/make" >/dev/null
cmake --install "$build" --prefix "$scratch/cmake/usr" >/dev/null
diff -r "$scratch/make" "$scratch/cmake" >&2 || fail "make install and cmake --install differ"
sh "$(dirname "$0")/installed-tree-check.sh" "$scratch/cmake/usr" "$build"
echo "install check: passed"
