#!/bin/sh
# The one version, everywhere it is shown: the package's upstream version
# (debian/changelog), the software-centre releases and the Blender add-on's
# bl_info are the build's own project version, and every program's
# --version prints it.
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

# The Blender add-on's bl_info (a literal that Blender reads without running
# the add-on) gives the version as numbers: (1, 0) is 1.0.
addon=$src/blender/addons/io_qorvane_mvm/__init__.py
addon_version=$(python3 -c '
import ast, sys
tree = ast.parse(open(sys.argv[1], encoding="utf-8").read())
for node in tree.body:
    if isinstance(node, ast.Assign) and any(getattr(t, "id", "") == "bl_info" for t in node.targets):
        print(".".join(str(n) for n in ast.literal_eval(node.value)["version"]))
' "$addon") || fail "$addon: bl_info cannot be read"
[ "$addon_version" = "$version" ] || fail "$addon: bl_info's version is '$addon_version', the build $version"

for program in "$@"; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$program --version failed"
    [ "$out" = "$(basename "$program") $version" ] || fail "$program --version printed '$out'"
done
echo "version check: $version"
