#!/bin/sh
# Installs the build into scratch folders (through `make install-files` with
# PREFIX and DESTDIR, and through `cmake --install --prefix`) and checks the
# result as a desktop would read it: both installs give the same tree, the
# desktop entries, file types, icons, thumbnailer and man pages are valid, and
# the installed programs start without a display.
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
root=$scratch/cmake/usr

for f in bin/meshscope bin/qorwal bin/qorpak bin/qormvm \
         share/applications/meshscope.desktop share/applications/qorwal.desktop \
         share/mime/packages/qorvane.xml \
         share/icons/hicolor/scalable/apps/meshscope.svg share/icons/hicolor/scalable/apps/qorwal.svg \
         share/thumbnailers/meshscope.thumbnailer share/thumbnailers/qorwal.thumbnailer \
         share/man/man1/meshscope.1 share/man/man1/qorwal.1 share/man/man1/qorpak.1 share/man/man1/qormvm.1; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
for program in meshscope qorwal qorpak qormvm; do
    [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done

# Desktop entries: valid, naming installed programs, icons and declared types.
for entry in "$root"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $out"
    [ -z "$out" ] || fail "$entry: $out"
    program=$(sed -n 's/^TryExec=//p' "$entry")
    [ -x "$root/bin/$program" ] || fail "$entry: TryExec names $program, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry: no icon $icon"
    for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
        grep -q "<mime-type type=\"$type\"" "$root"/share/mime/packages/*.xml || fail "$entry: $type is not declared"
    done
done

# File types: well-formed, and accepted by the MIME database builder.
xmllint --noout "$root"/share/mime/packages/*.xml "$root"/share/icons/hicolor/scalable/apps/*.svg
out=$(XDG_DATA_DIRS="$root/share" update-mime-database "$root/share/mime" 2>&1) || fail "update-mime-database: $out"
[ -z "$out" ] || fail "update-mime-database: $out"
for type in model/x-qorvane-mvm image/x-qorvane-wal application/x-qorvane-pak; do
    grep -q "^$type\$" "$root/share/mime/types" || fail "$type is missing from the built MIME database"
done

# Man pages: no formatting warnings.
for page in "$root"/share/man/man1/*.1; do
    out=$(groff -man -ww -z "$page" 2>&1) || fail "$page: $out"
    [ -z "$out" ] || fail "$page: $out"
done

# The installed programs start without a display.
for program in meshscope qorwal qorpak qormvm; do
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/$program" --version) || fail "$program --version failed"
    case $version in "$program "*) ;; *) fail "$program --version printed '$version'" ;; esac
done

# The thumbnailer's command, as a file manager runs it, makes a PNG of the asked size.
"$build/tools/makedemo" "$scratch/data" >/dev/null
exec_line=$(sed -n 's/^Exec=//p' "$root/share/thumbnailers/meshscope.thumbnailer")
command=$(printf '%s' "$exec_line" | sed -e "s|%o|$scratch/thumb.png|" -e 's|%s|128|' -e "s|%i|$scratch/data/demo.mvm|" \
          -e "s|^meshscope |$root/bin/meshscope |")
env -u DISPLAY -u WAYLAND_DISPLAY sh -c "$command" || fail "the thumbnailer failed: $command"
# The PNG signature, then the header's width and height (big-endian).
header=$(od -An -tu1 -N24 "$scratch/thumb.png" | tr -s ' \n' ' ')
case $header in " 137 80 78 71 13 10 26 10 "*" 0 0 0 128 0 0 0 128 ") ;; *) fail "thumbnail header: $header" ;; esac

# The WAL thumbnailer makes a PNG of the texture's level 0, of its size.
wal=$scratch/data/textures/demo/loose.wal
exec_line=$(sed -n 's/^Exec=//p' "$root/share/thumbnailers/qorwal.thumbnailer")
command=$(printf '%s' "$exec_line" | sed -e "s|%o|$scratch/wal.png|" -e 's|%s|128|' -e "s|%i|$wal|" \
          -e "s|^qorwal |$root/bin/qorwal |")
env -u DISPLAY -u WAYLAND_DISPLAY sh -c "$command" || fail "the WAL thumbnailer failed: $command"
# The WAL's width and height (little-endian at 36 and 40) are the PNG's.
set -- $(od -An -tu1 -j36 -N8 "$wal")
sides=" 0 0 $2 $1 0 0 $6 $5 "
header=$(od -An -tu1 -N24 "$scratch/wal.png" | tr -s ' \n' ' ')
case $header in " 137 80 78 71 13 10 26 10 "*"$sides") ;; *) fail "WAL thumbnail header: $header (sides$sides)" ;; esac
echo "install check: passed"
