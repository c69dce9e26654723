#!/bin/bash
# Drives the bash completions as bash does on Tab: the line is split into
# COMP_WORDS, the function that `complete -p` names is called, and its
# COMPREPLY is compared with the candidates expected, for a table of lines
# over a scratch folder of files and a package made by qorpak.
#   completion-check.sh SOURCE_DIR QORPAK
set -u
src=$1
qorpak=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

main=/usr/share/bash-completion/bash_completion
[ -r "$main" ] || { echo "bash-completion is not installed (scripts/install-deps)" >&2; exit 1; }
# shellcheck disable=SC1090
. "$main"
for f in "$src"/completions/bash/*; do
    # shellcheck disable=SC1090
    . "$f"
done

# The files the options choose among, and a package of game paths.
cd "$scratch"
mkdir -p data models out tree/models/ogre tree/models/imp tree/textures/e1 "with space"
touch a.mvm B.MVM c.glb d.gltf e.obj f.fbx g.dae h.3ds o.blend i.png j.wal k.bmp l.pak m.txt n.PNG o.jpg p.JPEG q.tga
touch tree/models/ogre/tris.mvm tree/models/ogre/skin0.wal tree/models/imp/tris.mvm tree/textures/e1/floor.wal \
      tree/readme.txt
"$qorpak" create game.pak tree >/dev/null || { echo "qorpak create failed" >&2; exit 1; }
rm l.pak
mkdir -p bin && ln -s "$qorpak" bin/qorpak
PATH=$scratch/bin:$PATH

# Splits a line as bash does for COMP_WORDS: at blanks, with "=" a word of
# its own (it is in COMP_WORDBREAKS). A line ending in a blank has an empty
# last word.
split_line() {
    local line=$1 word=""
    COMP_WORDS=()
    local i ch
    for ((i = 0; i < ${#line}; i++)); do
        ch=${line:i:1}
        if [[ $ch == " " ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=""
        elif [[ $ch == "=" ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            COMP_WORDS+=("=")
            word=""
        elif [[ $ch == "\\" ]]; then
            word+=${line:i:2}
            ((i++))
        else
            word+=$ch
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
}

failures=0
# check LINE EXPECTED...: the candidates for the last word of LINE, in any
# order, are exactly EXPECTED.
check() {
    local line=$1
    shift
    local compspec func
    split_line "$line"
    COMP_LINE=$line
    COMP_POINT=${#line}
    compspec=$(complete -p "${COMP_WORDS[0]}" 2>/dev/null) || { echo "FAIL: no completion for ${COMP_WORDS[0]}"; ((failures++)); return; }
    func=${compspec#*-F }
    func=${func%% *}
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]} prev=""
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    "$func" "${COMP_WORDS[0]}" "$cur" "$prev" 2>/dev/null
    local got want
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    want=$(printf '%s\n' "$@" | sed '/^$/d' | LC_ALL=C sort | tr '\n' ' ')
    if [[ $got != "$want" ]]; then
        echo "FAIL: '$line'"
        echo "   expected: $want"
        echo "   got:      $got"
        ((failures++))
    fi
}

# Folders are always offered beside the files, so that a path can be typed.
dirs=(bin data models out tree "with space")

# meshscope: options, fixed values, models and outputs by kind.
check "meshscope --v" --verbose --version --view
check "meshscope --view " front side 3d weapon fit
check "meshscope --view=s" side
check "meshscope --render out.png --view f" front fit
check "meshscope --size 1" 1024 1024x768 1280x720 1920x1080
check "meshscope --sky e3mtn" e3mtn e3mtn2a e3mtn5
check "meshscope --render o.png --show " axes box grid normals wireframe
check "meshscope --render o.png --show n" normals
check "meshscope --render o.png --show wireframe,b" wireframe,box
check "meshscope --render o.png --show box,axes," box,axes,grid box,axes,normals box,axes,wireframe
check "meshscope --render o.png --show=g" grid
check "meshscope --w" --watch
check "meshscope " a.mvm B.MVM c.glb d.gltf e.obj f.fbx g.dae h.3ds o.blend "${dirs[@]}"
check "meshscope --render " i.png n.PNG "${dirs[@]}"
check "meshscope --export " c.glb d.gltf e.obj "${dirs[@]}"
check "meshscope --data " "${dirs[@]}"
check "meshscope --data=t" tree
check "meshscope --frame "
check "meshscope -- --" 
check "meshscope --animate a" a.mvm

# qorwal: the batch switches take WAL files or pictures, --to-png a WAL then a PNG.
check "qorwal --" --no-window --jobs --to-png --help --version
check "qorwal -c " j.wal "${dirs[@]}"
check "qorwal --no-window -p j.wal " j.wal "${dirs[@]}"
check "qorwal --no-window -e " i.png k.bmp n.PNG o.jpg p.JPEG q.tga "${dirs[@]}"
check "qorwal -e -" 
check "qorwal --to-png " j.wal "${dirs[@]}"
check "qorwal --to-png j.wal " i.png n.PNG "${dirs[@]}"
check "qorwal --to-png j.wal i.png "
check "qorwal --jobs 1" 1
check "qorwal " j.wal "${dirs[@]}"

# qorpak: commands, their options, packages, and the names inside a package
# one folder at a time.
check "qorpak " list extract cat create verify --help --version
check "qorpak c" cat create
check "qorpak list " game.pak "${dirs[@]}"
check "qorpak list game.pak --" --long
check "qorpak create new.pak " "${dirs[@]}"
check "qorpak create new.pak tree --s" --store
check "qorpak extract game.pak " models/ textures/ readme.txt
check "qorpak extract game.pak m" models/
check "qorpak extract game.pak models/" models/ogre/ models/imp/
check "qorpak extract game.pak models/ogre/" models/ogre/tris.mvm models/ogre/skin0.wal
check "qorpak extract game.pak models/ogre/s" models/ogre/skin0.wal
check "qorpak extract game.pak -C out models/i" models/imp/
check "qorpak extract -C out game.pak t" textures/
check "qorpak extract game.pak -C " "${dirs[@]}"
check "qorpak extract game.pak -Cd" -Cdata
check "qorpak extract game.pak models/imp/tris.mvm textures/e1/" textures/e1/floor.wal
check "qorpak cat game.pak textures/" textures/e1/
check "qorpak cat game.pak readme.txt "
check "qorpak cat missing.pak m"
check "qorpak verify " game.pak "${dirs[@]}"

# qormvm: commands, the build's options and values, sources and models.
check "qormvm " build check info --help --version
check "qormvm build " c.glb d.gltf e.obj f.fbx g.dae h.3ds o.blend "${dirs[@]}"
check "qormvm build c.glb -o " a.mvm B.MVM "${dirs[@]}"
check "qormvm build --fps " 10 12 15 20 24 25 30 60
check "qormvm build --bounds " frame shared
check "qormvm build --version " 1 2
check "qormvm build --skins-out " "${dirs[@]}"
check "qormvm build --sk" --skin-size --skin --skins-out
check "qormvm build --sm" --smooth
check "qormvm check " a.mvm B.MVM "${dirs[@]}"
check "qormvm check --data " "${dirs[@]}"
check "qormvm info a.mvm --" --json

if ((failures)); then
    echo "completion check: $failures lines gave other candidates"
    exit 1
fi
echo "completion check: passed"
