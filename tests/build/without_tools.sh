#!/bin/bash
# Configures the tree, GoogleTest and libpng found, on a machine without
# any of the tools that single tests need: none of those tests may pass or
# fail, each must be counted as skipped, and the configure summary must
# name each one with its reason.
# usage: without_tools.sh SOURCE_DIR CXX GENERATOR MAKE_PROGRAM
set -u
source_dir=$1 cxx=$2 generator=$3 make_program=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The compiler and the build tool are given by their paths; nothing else is
# found where the tools are installed.
hidden="/usr/local/bin;/usr/bin;/bin;/usr/local/sbin;/usr/sbin;/sbin"
if ! cmake -S "$source_dir" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_MAKE_PROGRAM="$make_program" -DCMAKE_IGNORE_PATH="$hidden" \
    >"$work/configure.log" 2>&1; then
    cat "$work/configure.log"
    echo "without tools: the configure step failed"
    exit 1
fi

status=0
# The tests that need a tool: all those of the view, the man pages, the
# DOS programs and the package, and boardcmd under rlwrap.
ctest --test-dir "$work/build" -L '^(view|man|dos|portable|package)$' >"$work/tests.log" 2>&1
ctest --test-dir "$work/build" -R '^boardcmd_rlwrap_test$' >>"$work/tests.log" 2>&1
ran=$(grep -cE 'Test +#[0-9]+:' "$work/tests.log")
skipped=$(grep -cE 'Test +#[0-9]+: .*\*\*\*Skipped' "$work/tests.log")
if [ "$ran" -eq 0 ] || [ "$skipped" -ne "$ran" ]; then
    grep -E 'Test +#[0-9]+:' "$work/tests.log"
    echo "without tools: $skipped of the $ran tests that need a tool were skipped"
    status=1
fi
for name in $(grep -oE 'Test +#[0-9]+: [^ ]+' "$work/tests.log" | awk '{print $3}'); do
    grep -qE "^ \* test $name, .+" "$work/configure.log" ||
        { echo "without tools: the summary does not say why $name is skipped"; status=1; }
done
exit $status
