#!/bin/sh
# Checks the Debian package that `make deb` built: lintian finds no error
# and no warning, its files unpacked into a scratch root (dpkg -x) pass the
# same checks as an install (installed-tree-check.sh), and they are the
# files of `make install` with PREFIX=/usr: the same names (man pages
# compressed, as Debian ships them; the package's own documentation and
# lintian overrides beside them) and, for everything but the programs and
# man pages, the same bytes. The package's control data: its version is the
# changelog's, and no maintainer script touches a home folder.
#   package-check.sh SOURCE_DIR BUILD_DIR DEB_DIR...
# Checks the package of the first DEB_DIR that holds one; exits with 77
# (skipped) when none does: `make test` builds it before the tests run.
set -eu
src=$1
build=$2
shift 2
fail() { echo "package check: $*" >&2; exit 1; }

name=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
deb=
for debs in "$@"; do
    deb=$debs/${name}_${version}_$(dpkg --print-architecture).deb
    [ -f "$deb" ] && break
    deb=
done
if [ -z "$deb" ]; then
    echo "package check: no ${name}_${version} package in $* (make deb builds one)"
    exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $out"
if printf '%s\n' "$out" | grep -q '^[EW]:'; then fail "lintian: $out"; fi

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not the changelog's $version"
dpkg-deb -f "$deb" Recommends | grep -q 'qt6-wayland' || fail "the package does not recommend qt6-wayland"
dpkg-deb -e "$deb" "$scratch/control"
for script in "$scratch"/control/preinst "$scratch"/control/postinst "$scratch"/control/prerm "$scratch"/control/postrm; do
    [ -f "$script" ] || continue
    ! grep -n 'HOME\|~/\|/home/\|/root/' "$script" || fail "$(basename "$script") reaches into a home folder"
done

dpkg -x "$deb" "$scratch/package"
make -s -C "$src" install-files BUILD="$build" PREFIX=/usr DESTDIR="$scratch/make" >/dev/null

# The names, with the package's additions and compression undone.
(cd "$scratch/package" && find . ! -type d | sed -e "\|^\./usr/share/doc/$name/|d" \
     -e "\|^\./usr/share/lintian/overrides/$name\$|d" -e 's|^\(\./usr/share/man/.*\)\.gz$|\1|' | LC_ALL=C sort) \
    >"$scratch/package.list"
(cd "$scratch/make" && find . ! -type d | LC_ALL=C sort) >"$scratch/make.list"
diff -u "$scratch/make.list" "$scratch/package.list" >&2 || fail "the package's files are not make install's"
[ -f "$scratch/package/usr/share/doc/$name/copyright" ] || fail "no copyright file"

while read -r file; do
    case $file in ./usr/bin/* | ./usr/share/man/*) continue ;; esac
    cmp -s "$scratch/make/$file" "$scratch/package/$file" || fail "$file differs from make install's"
done <"$scratch/make.list"
for page in "$scratch"/make/usr/share/man/man1/*; do
    gzip -dc "$scratch/package/usr/share/man/man1/$(basename "$page").gz" | cmp -s - "$page" ||
        fail "man page $(basename "$page") differs from make install's"
done

# Each program of the package gives the package's upstream version.
for program in "$scratch"/package/usr/bin/*; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$program --version failed"
    [ "$out" = "$(basename "$program") ${version%-*}" ] || fail "$program --version printed '$out'"
done

sh "$(dirname "$0")/installed-tree-check.sh" "$scratch/package/usr" "$build"
echo "package check: $deb passed"
