#!/bin/bash
# Build options that cannot be honoured: `make install PREFIX=` is told in one
# line before anything is built, and FUZZ=ON with g++ leaves the fuzz targets
# out, says in the summary that they need clang, and builds the rest.
# usage: build_options.sh SOURCE_DIR GENERATOR
set -u
source_dir=$1 generator=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
fail() {
    echo "build options: $1"
    status=1
}

make -C "$source_dir" --no-print-directory install PREFIX= BUILD="$work/install-build" \
    >"$work/install.out" 2>"$work/install.err"
install_status=$?
[ $install_status -ne 0 ] || fail "make install PREFIX= ended with status 0"
[ "$(wc -l <"$work/install.err")" -eq 1 ] && grep -q 'make install: PREFIX is empty' "$work/install.err" ||
    { cat "$work/install.err"; fail "make install PREFIX= did not say in one line that PREFIX is empty"; }
[ ! -e "$work/install-build" ] || fail "make install PREFIX= configured or built before it refused"

gxx=$(command -v g++) || { echo "skipped: g++ was not found"; exit 77; }
if ! cmake -S "$source_dir" -B "$work/fuzz" -G "$generator" -DCMAKE_CXX_COMPILER="$gxx" -DFUZZ=ON \
    -DBUILD_TESTING=OFF >"$work/fuzz.configure" 2>&1; then
    cat "$work/fuzz.configure"
    fail "configuring FUZZ=ON with g++ failed"
else
    summary=$(sed -n '/features have been/,$p' "$work/fuzz.configure")
    grep -qF " * the fuzz targets, they need clang" <<<"$summary" ||
        { echo "$summary"; fail "the summary does not say that the fuzz targets need clang"; }
    if sed -n '/features have been enabled/,/features have been disabled/p' <<<"$summary" |
        grep -q 'the fuzz targets'; then
        fail "the summary promises the fuzz targets"
    fi
    cmake --build "$work/fuzz" -j 4 >"$work/fuzz.build" 2>&1 ||
        { tail -20 "$work/fuzz.build"; fail "building FUZZ=ON with g++ failed"; }
    [ -x "$work/fuzz/bin/bmpload" ] || fail "FUZZ=ON with g++ built no bmpload"
fi
exit $status
