#!/bin/bash
# The documents tell what install-deps installs: the table of packages by
# distribution in docs/building.md has one row for each line of
# debian/needs, with the same part, make targets and Debian packages, and no
# other row; the README's quick start names the packages that `make demo`
# installs.
# usage: readme_needs.sh SOURCE_DIR
set -u
cd "$1" || exit 2
status=0
fail() {
    echo "$1"
    status=1
}

rows=$(sed -n '/^| for | make targets |/,/^$/p' docs/building.md | tail -n +3 | sed '/^$/d')
needs=$(grep -v '^#' debian/needs | sed 's/  */ /g; s/ *| */|/g; s/ *$//')
demo=""
while IFS='|' read -r part targets packages; do
    row="| $part | $targets | \`$packages\` |"
    grep -qF -- "$row" <<<"$rows" || fail "docs/building.md: no row \"$row\" in the table of packages"
    [[ " $targets " == *" demo "* ]] && demo="$demo $packages"
done <<<"$needs"
[ "$(wc -l <<<"$rows")" -eq "$(wc -l <<<"$needs")" ] ||
    fail "docs/building.md: the table of packages has $(wc -l <<<"$rows") rows, debian/needs $(wc -l <<<"$needs") lines"
quick_start=$(sed -n '/^## Quick start/,/^## /p' README.md | tr '\n' ' ')
[[ "$quick_start" == *"(\`${demo# }\`)"* ]] ||
    fail "README: the quick start does not name the demo's packages (\`${demo# }\`)"
exit $status
