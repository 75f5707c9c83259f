#!/usr/bin/env bash
# Installs the build into a fresh DESTDIR: stage.sh BUILD_DIR STAGE PREFIX (the tree lands in STAGE/root).
set -euo pipefail
build=$1 stage=$2 prefix=$3
rm -rf "$stage"
mkdir -p "$stage"
DESTDIR="$stage/root" cmake --install "$build" --prefix "$prefix"
