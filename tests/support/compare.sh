# shellcheck shell=bash
# The comparisons of the tests that run the programs in QEMU, for their
# scripts to source after setting what_is_tested (the start of each line
# they print); failed becomes 1 at the first difference.

# shellcheck disable=SC2034 # read by the sourcing script
failed=0
# fail TEXT...: a difference, told in one line.
fail() {
    # shellcheck disable=SC2154 # set by the sourcing script
    echo "$what_is_tested: $*"
    failed=1
}
# differs WHAT EXPECTED ACTUAL: files compared byte for byte; a difference
# is shown (the first 4000 bytes, control characters made visible).
differs() {
    if ! cmp -s "$2" "$3"; then
        fail "$1 differs from what was expected:"
        diff <(head -c 4000 "$2" | cat -A) <(head -c 4000 "$3" | cat -A) | head -20
    fi
}
# same WHAT EXPECTED ACTUAL: two texts compared.
same() {
    [ "$2" = "$3" ] || fail "$1: expected \"$2\", got \"$3\""
}
