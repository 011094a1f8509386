#!/bin/sh
# old_node.sh SOURCE BUILD WORK: the set-up of a copy of SOURCE, in WORK,
# with a Node.js 18 and npm 9 first on PATH, as Debian 12 packages them
# (fetched pinned from the npm registry, as the project fetches its own).
# Configuring has to bring the pinned Node.js, npm ci has to run on it, and an
# emulator suite and the page test, given the programs and the font that
# BUILD built, have to pass on it. WORK is removed when all passed.
set -eu
source=$1
built=$2
work=$3
rm -rf "$work"
mkdir -p "$work/old" "$work/copy"

started=$(date +%s)
step() {
    echo "== $(($(date +%s) - started)) s: $*"
}

step "fetching Debian 12's Node.js and npm"
cp "$source/tests/setup/debian-node/package.json" "$source/tests/setup/debian-node/package-lock.json" "$work/old/"
(cd "$work/old" && npm ci --no-audit --no-fund --loglevel=error)
# npm links only its own command into .bin; node stays in its package
PATH=$(echo "$work"/old/node_modules/node-linux-*/bin):$work/old/node_modules/.bin:$PATH
export PATH
echo "node $(node --version), npm $(npm --version)"
[ "$(node --version)" = v18.20.4 ]
[ "$(npm --version)" = 9.2.0 ]

step "copying the sources"
tar -C "$source" --exclude=./.git --exclude=./node_modules --exclude-tag-all=CMakeCache.txt -cf - . |
    tar -C "$work/copy" -xf -

step "configuring, then npm ci (the Makefile's steps)"
make -C "$work/copy" node_modules/.installed
build=$work/copy/build
grep -qx "NODE_EXECUTABLE:FILEPATH=$build/node/bin/node" "$build/CMakeCache.txt"

step "taking the DOS programs, the font and the code page from $built"
cp -R "$built/dos" "$built/font" "$built/charset" "$build/"

step "an emulator suite and the page test, on $("$build/node/bin/node" --version); PATH's node is $(node --version)"
ctest --test-dir "$build" -R '^(e2e\.typing\.dosbox|play\.page)$' --no-tests=error -j 2 --output-on-failure

step "passed"
rm -rf "$work"
