# shellcheck shell=bash
# The DOS tests' comparison, for their scripts to source: they set work (a
# scratch folder) and failed=0 before the first one.

# differs WHAT EXPECTED ACTUAL: the two files compared byte for byte; a
# difference is shown (the first 4000 bytes, control characters made
# visible) and sets failed.
# shellcheck disable=SC2034,SC2154 # work and failed are the sourcing script's
differs() {
    cat "$2" >"$work/expected" 2>/dev/null
    cat "$3" >"$work/actual" 2>/dev/null || echo "DOS tests: $3 is missing"
    if ! cmp -s "$work/expected" "$work/actual"; then
        echo "DOS tests: $1 differs from what was expected:"
        diff <(head -c 4000 "$work/expected" | cat -A) <(head -c 4000 "$work/actual" | cat -A) |
            head -20
        failed=1
    fi
}
