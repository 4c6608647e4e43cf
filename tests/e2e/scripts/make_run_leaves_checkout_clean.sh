#!/usr/bin/env bash
# `make run` on a fresh clone of the commit under test writes nothing that git
# tracks or would show: `git status --porcelain` stays empty. The clone uses
# the programs already built (BUILD), so nothing is compiled again.
# Usage: make_run_leaves_checkout_clean.sh <bin-dir> <source-dir>
set -uo pipefail
bin=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
git -C "$src" rev-parse --verify -q HEAD >/dev/null || { echo "not a git checkout: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$src" "$work/clone" && git -C "$work/clone" checkout -q "$(git -C "$src" rev-parse HEAD)" ||
  { echo "cannot clone $src"; exit 1; }
(cd "$work/clone" && bash examples/run.sh "$bin") >"$work/run.log" 2>&1 || { cat "$work/run.log"; echo "make run failed"; exit 1; }
changed=$(git -C "$work/clone" status --porcelain)
[ -z "$changed" ] || { echo "make run left the checkout changed:"; echo "$changed"; exit 1; }
