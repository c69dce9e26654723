#!/bin/sh
# Checks an installed tree (a prefix such as /usr, from `make install` or
# unpacked from the package) as a desktop reads it: every program with its
# man page and bash completion, the desktop entries, file types, icons,
# thumbnailers, software-centre metadata and man pages valid, and the
# installed programs start without a display.
#   installed-tree-check.sh ROOT BUILD_DIR
set -eu
root=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "installed tree check: $*" >&2; exit 1; }

# A man page as make install gives it, or compressed as a package has it.
man_page() { for p in "$root/share/man/man1/$1.1" "$root/share/man/man1/$1.1.gz"; do [ -f "$p" ] && echo "$p"; done; }

for f in bin/meshscope bin/qorwal bin/qorpak bin/qormvm \
         share/applications/meshscope.desktop share/applications/qorwal.desktop \
         share/metainfo/io.github.qortools.meshscope.metainfo.xml share/metainfo/io.github.qortools.qorwal.metainfo.xml \
         share/mime/packages/qorvane.xml \
         share/icons/hicolor/scalable/apps/meshscope.svg share/icons/hicolor/scalable/apps/qorwal.svg \
         share/thumbnailers/meshscope.thumbnailer share/thumbnailers/qorwal.thumbnailer; do
    [ -f "$root/$f" ] || fail "$f is not installed"
done
# The Blender add-on, where Blender's Scripts folder can name it: every
# module of it, each one Python can read.
addon=$root/share/qortools/blender/addons/io_qorvane_mvm
for module in __init__ glbfile programs mvm_import mvm_export; do
    [ -f "$addon/$module.py" ] || fail "the Blender add-on's $module.py is not installed"
done
python3 -c 'import ast, sys
for path in sys.argv[1:]:
    ast.parse(open(path, encoding="utf-8").read(), path)' "$addon"/*.py || fail "the Blender add-on does not parse"
[ -z "$(find "$root/share/qortools" -name __pycache__)" ] || fail "compiled Python is installed"

# Every program installed, whichever they are: its man page, its completion.
programs=$(ls "$root/bin")
for program in $programs; do
    [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
    [ -n "$(man_page "$program")" ] || fail "$program has no man page"
    completion=$root/share/bash-completion/completions/$program
    [ -f "$completion" ] || fail "$program has no bash completion"
    bash -n "$completion" || fail "$completion is not valid bash"
    grep -q "^ *complete -F [_a-z]* $program\$" "$completion" || fail "$completion does not complete $program"
done
for completion in "$root"/share/bash-completion/completions/*; do
    [ -x "$root/bin/$(basename "$completion")" ] || fail "$completion is for a program that is not installed"
done

# Desktop entries: valid, naming installed programs, icons and declared types.
for entry in "$root"/share/applications/*.desktop; do
    out=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $out"
    [ -z "$out" ] || fail "$entry: $out"
    program=$(sed -n 's/^TryExec=//p' "$entry")
    [ -x "$root/bin/$program" ] || fail "$entry: TryExec names $program, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry: no icon $icon"
    # Each type is our own or one that the freedesktop.org database declares.
    for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
        grep -q "<mime-type type=\"$type\"" "$root"/share/mime/packages/*.xml ||
            grep -qx "$type" /usr/share/mime/types || fail "$entry: $type is not declared"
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
for page in "$root"/share/man/man1/*; do
    case $page in *.gz) text=$(gzip -dc "$page") ;; *) text=$(cat "$page") ;; esac
    out=$(printf '%s\n' "$text" | groff -man -ww -z 2>&1) || fail "$page: $out"
    [ -z "$out" ] || fail "$page: $out"
done

# Software-centre metadata: valid, for an installed desktop entry.
out=$(appstreamcli validate --no-net "$root"/share/metainfo/*.metainfo.xml 2>&1) || fail "$out"
for file in "$root"/share/metainfo/*.metainfo.xml; do
    entry=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$file")
    [ -f "$root/share/applications/$entry" ] || fail "$file: $entry is not installed"
done

# The installed programs start without a display.
for program in $programs; do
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
echo "installed tree check: $root passed"
