#!/bin/sh
# The software-centre metadata as the build fills it in: valid for
# appstreamcli with no error, warning or info (pedantic hints may stay), and
# each file names an installed desktop entry and the MIME types it opens.
#   appstream-check.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
build=$2
fail() { echo "appstream check: $*" >&2; exit 1; }

set -- "$build"/metainfo/*.metainfo.xml
[ -f "$1" ] || fail "no metainfo files in $build/metainfo"
out=$(appstreamcli validate --no-net "$@" 2>&1) || fail "$out"
if printf '%s\n' "$out" | grep -Eq '^ *[EWI]:'; then
    fail "$out"
fi
for file in "$@"; do
    entry=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
    [ -f "$src/desktop/$entry" ] || fail "$file: launchable $entry is not a desktop entry of ours"
    want=$(sed -n 's/^MimeType=//p' "$src/desktop/$entry" | tr ';' '\n' | sed '/^$/d' | sort)
    got=$(sed -n 's|.*<mediatype>\(.*\)</mediatype>.*|\1|p' "$file" | sort)
    [ "$want" = "$got" ] || fail "$file: provides $got, its desktop entry opens $want"
done
echo "appstream check: passed"
