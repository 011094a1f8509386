#!/bin/sh
# Installs the Debian packages listed in scripts/debian-packages.txt that are
# not installed yet, with sudo when not root. Does nothing when all are there.
set -eu
here=$(dirname "$0")
missing=
for package in $(grep -v '^#' "$here/debian-packages.txt"); do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing="$missing $package"
done
# Node.js runs the emulator tests; machines that have their own keep it.
command -v node >/dev/null 2>&1 || missing="$missing nodejs npm"

if [ -n "$missing" ]; then
    echo "Installing Debian packages:$missing"
    sudo=
    [ "$(id -u)" = 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq || true
    # shellcheck disable=SC2086
    $sudo apt-get install -y -qq --no-install-recommends $missing
fi

# Playwright and the emulator package want Node.js 20 or later, which
# Debian 12 does not package; say so here rather than fail obscurely later.
node -e 'process.exit(Number(process.versions.node.split(".")[0]) < 20 ? 1 : 0)' ||
    echo "warning: Node.js $(node --version) found; the emulator and browser tests need 20 or later" >&2
