#!/usr/bin/env bash
# Installs what is missing, builds, puts the program into app/ and starts it.
# app/ is the program folder: it keeps the user's mavelor.ini across rebuilds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target mavelor -j"$(nproc)"

mkdir -p app
install -m 755 build/mavelor app/mavelor
install -m 644 resources/readme.txt app/readme.txt
exec app/mavelor "$@"
