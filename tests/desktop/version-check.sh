#!/bin/sh
# The one version, everywhere it is shown: the package's upstream version
# (debian/changelog) and the software-centre releases are the build's own
# project version, and every program's --version prints it.
#   version-check.sh SOURCE_DIR BUILD_DIR VERSION PROGRAM...
set -eu
src=$1
build=$2
version=$3
shift 3
fail() { echo "version check: $*" >&2; exit 1; }

package=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "${package%-*}" = "$version" ] || fail "debian/changelog gives $package, the build $version"
[ "${package#*-}" != "$package" ] || fail "debian/changelog's version $package has no package revision"

for file in "$build"/metainfo/*.metainfo.xml; do
    releases=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$file" | head -n 1)
    [ "$releases" = "$version" ] || fail "$file: newest release $releases, the build $version"
done

for program in "$@"; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$program --version failed"
    [ "$out" = "$(basename "$program") $version" ] || fail "$program --version printed '$out'"
done
echo "version check: $version"
