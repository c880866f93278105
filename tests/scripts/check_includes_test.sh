#!/usr/bin/env bash
# scripts/check-includes on a small tree: it passes while every include goes
# down the order, fails naming file and line for one that goes up, and fails
# for a test that includes a folder above its own.
set -euo pipefail
check="$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-includes"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/docs" "$tree/low" "$tree/high" "$tree/tests/low" "$tree/tests/support"
cat >"$tree/docs/design-notes.md" <<'NOTES'
# Notes

```layers
low            the lower folder
high           the upper folder
tests/support  fixtures
```
NOTES
printf '#pragma once\n' >"$tree/low/a.h"
printf '#include "low/a.h"\n#include <vector>\n' >"$tree/high/b.cpp"
printf '#include "low/a.h"\n#include "tests/support/f.h"\n' >"$tree/tests/low/a_test.cpp"
printf '#pragma once\n#include "high/b.h"\n' >"$tree/tests/support/f.h"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$check" --root "$tree" >/dev/null || fail "a tree whose includes go down is refused"

printf '#pragma once\n\n#include "high/b.h"\n' >"$tree/low/a.h"
if out="$("$check" --root "$tree")"; then fail "an upward include passes"; fi
[ "$out" = 'low/a.h:3: includes "high/b.h", a folder above its own' ] || fail "unexpected report: $out"

printf '#pragma once\n' >"$tree/low/a.h"
printf '#include "high/b.h"\n' >"$tree/tests/low/b_test.cpp"
if out="$("$check" --root "$tree")"; then fail "a test including a folder above its own passes"; fi
[ "$out" = 'tests/low/b_test.cpp:1: includes "high/b.h", a folder above its own' ] || fail "unexpected report: $out"

rm "$tree/tests/low/b_test.cpp"
mkdir -p "$tree/other" && printf '#include "low/a.h"\n' >"$tree/other/c.cpp"
if out="$("$check" --root "$tree")"; then fail "a folder missing from the list passes"; fi
case "$out" in other/c.cpp:*) ;; *) fail "unexpected report: $out" ;; esac
echo "check-includes: all cases pass"
