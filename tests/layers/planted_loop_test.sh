#!/bin/sh
# The layer check on small planted trees: one sound tree that it passes, and
# one for each fault that it must refuse (an include upwards, a module loop,
# programs that include each other, a folder of no layer, a platform's
# folder reached from outside that platform, a link loop, a test folder
# that takes from another, examples/ or bench/ taking a test folder's file).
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

# A platform's folder reached from shared code, or from the other platform;
# a seam's state found per platform and each platform's own entry point pass.
plant platforms platform/bytes.h:bytes_state.h platform/linux/bytes_state.h:- \
    platform/dos/bytes_state.h:- platform/linux/term.h:platform/bytes.h \
    bmpload/main.cpp:platform/linux/term.h bmpload/dos_main.cpp:platform/dos/bytes_state.h
expect 0 platforms
plant shared_reaches_linux platform/linux/term.h:- link/ring.cpp:platform/linux/term.h
expect 1 shared_reaches_linux
plant dos_reaches_linux platform/linux/term.h:- platform/dos/keys.cpp:platform/linux/term.h
expect 1 dos_reaches_linux

# Libraries that link each other, though their includes are sound.
plant linked ground/layout.h:- platform/bytes.h:ground/layout.h
echo "add_library(platform STATIC bytes.cpp)
target_link_libraries(platform PUBLIC link)" >"$work/linked/platform/CMakeLists.txt"
mkdir -p "$work/linked/link"
echo "add_library(link STATIC ring.cpp)
target_link_libraries(link PUBLIC
                      platform)" >"$work/linked/link/CMakeLists.txt"
expect 1 linked

# Tests take their helpers from tests/support/ or their own folder, by
# include, by a script's ". FILE" or by a source named in CMakeLists.txt;
# the benchmarks take from tests/support/ too.
plant tests tests/support/fixture.h:- tests/a/own.h:- tests/a/a_test.cpp:tests/support/fixture.h \
    tests/a/b_test.cpp:tests/a/own.h bench/b.cpp:tests/support/fixture.h
echo ". \"\$here/../support/compare.sh\"" >"$work/tests/tests/a/a_test.sh"
echo "add_executable(a_test a_test.cpp \${PROJECT_SOURCE_DIR}/tests/support/fixture.cpp)" \
    >"$work/tests/tests/a/CMakeLists.txt"
expect 0 tests
plant test_sideways tests/b/fixture.h:- tests/a/a_test.cpp:tests/b/fixture.h
expect 1 test_sideways
plant support_sideways tests/b/fixture.h:- tests/support/helper.h:tests/b/fixture.h
expect 1 support_sideways
plant script_sideways tests/b/tools.sh:-
mkdir -p "$work/script_sideways/tests/a"
echo ". \"\$repository/tests/b/tools.sh\"" >"$work/script_sideways/tests/a/a_test.sh"
expect 1 script_sideways
plant source_sideways tests/b/fixture.cpp:-
mkdir -p "$work/source_sideways/tests/a"
echo "target_sources(a_test PRIVATE \${PROJECT_SOURCE_DIR}/tests/b/fixture.cpp)" \
    >"$work/source_sideways/tests/a/CMakeLists.txt"
expect 1 source_sideways
plant example_takes_a_test tests/support/fixture.h:- examples/make.cpp:tests/support/fixture.h
expect 1 example_takes_a_test
plant bench_takes_a_test tests/a/fixture.h:- bench/b.cpp:tests/a/fixture.h
expect 1 bench_takes_a_test

exit $status
