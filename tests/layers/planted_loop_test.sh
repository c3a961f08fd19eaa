#!/bin/sh
# The layer check on small planted trees: one sound tree that it passes, and
# one for each fault that it must refuse (an include upwards, a module loop,
# programs that include each other, a folder of no layer, a link loop).
# usage: planted_loop_test.sh CHECK_LAYERS
set -u
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# plant NAME FILE:INCLUDED... makes tree NAME, each FILE including INCLUDED
# (a FILE of its own, "-" for none).
plant() {
    tree="$work/$1"
    shift
    for pair in "$@"; do
        file=${pair%%:*}
        included=${pair#*:}
        mkdir -p "$tree/$(dirname "$file")"
        [ "$included" = "-" ] || echo "#include \"$included\"" >>"$tree/$file"
        touch "$tree/$file"
    done
}

# expect OUTCOME NAME: the check passes (0) or refuses (1) tree NAME.
expect() {
    sh "$check" "$work/$2" >"$work/$2.out" 2>&1
    got=$?
    if [ "$got" -ne "$1" ]; then
        echo "tree $2: check ended $got, expected $1"
        cat "$work/$2.out"
        status=1
    fi
}

plant sound ground/layout.h:- platform/bytes.h:ground/layout.h \
    link/ring.h:platform/bytes.h link/ring.cpp:link/ring.h bmpload/loader.cpp:link/ring.h
expect 0 sound

plant upward ground/layout.h:platform/bytes.h platform/bytes.h:-
expect 1 upward

plant loop platform/scope.cpp:platform/deferral.h platform/deferral.cpp:platform/scope.h \
    platform/scope.h:- platform/deferral.h:-
expect 1 loop

plant sideways bmpload/loader.cpp:boardcmd/console.h boardcmd/console.h:-
expect 1 sideways

plant unknown link/ring.cpp:tests/helper.h tests/helper.h:-
expect 1 unknown

# Libraries that link each other, though their includes are sound.
plant linked ground/layout.h:- platform/bytes.h:ground/layout.h
echo "add_library(platform STATIC bytes.cpp)
target_link_libraries(platform PUBLIC link)" >"$work/linked/platform/CMakeLists.txt"
mkdir -p "$work/linked/link"
echo "add_library(link STATIC ring.cpp)
target_link_libraries(link PUBLIC
                      platform)" >"$work/linked/link/CMakeLists.txt"
expect 1 linked

exit $status
