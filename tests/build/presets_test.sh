#!/bin/bash
# Configures every configure preset of CMakePresets.json into a folder of its
# own, as `cmake --preset NAME` does for a user or an IDE: a preset that no
# longer configures (or a build or test preset that names a missing one) is
# found here, not first by `make san-test`, `make bench` or `make fuzz`. The
# generator is the Makefile's choice: Ninja where it is installed, else make.
# usage: presets_test.sh SOURCE_DIR CMAKE
set -u
source_dir=$1 cmake=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source_dir" || exit 1

if ! "$cmake" --list-presets=all >"$work/list" 2>&1; then
    cat "$work/list"
    echo "presets: CMakePresets.json is refused"
    exit 1
fi
generator=Ninja
command -v ninja >/dev/null || generator="Unix Makefiles"
presets=$("$cmake" --list-presets | sed -n 's/^ *"\([^"]*\)".*/\1/p')
pids=()
for preset in $presets; do
    # The fuzz targets need clang, which a machine may lack.
    if [ "$preset" = fuzz ] && ! command -v clang++ >/dev/null; then
        echo "presets: fuzz left out: clang++ is missing"
        continue
    fi
    "$cmake" --preset "$preset" -B "$work/$preset" -G "$generator" >"$work/$preset.log" 2>&1 &
    pids+=("$preset:$!")
done
status=0
for entry in "${pids[@]}"; do
    if ! wait "${entry#*:}"; then
        tail -20 "$work/${entry%%:*}.log"
        echo "presets: ${entry%%:*} does not configure"
        status=1
    fi
done
[ $status -eq 0 ] && echo "presets: $(echo $presets) configure"
exit $status
