#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs every test;
# then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers.
# MAVELOR_FUZZ_SECONDS sets how long each fuzzer runs (default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# dosfstools and fusefat: the file operation tests mount a FAT image through FUSE.
bash scripts/setup.sh clang libclang-rt-14-dev dosfstools fusefat sshfs openssh-server
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVELOR_WERROR=ON >/dev/null
cmake --build build-test -j"$(nproc)"
# The install tests validate the desktop files and check the Debian package with these.
bash scripts/setup.sh desktop-file-utils appstream lintian dpkg-dev fakeroot file
(cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAVELOR_WERROR=ON -DMAVELOR_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
(cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j"$(nproc)")

echo "== fuzzers"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMAVELOR_WERROR=ON \
    -DMAVELOR_SANITIZE=ON -DMAVELOR_FUZZ=ON -DFUZZ_SECONDS="${MAVELOR_FUZZ_SECONDS:-60}" >/dev/null
cmake --build build-fuzz --target fuzz_textfile fuzz_names -j"$(nproc)"
(cd build-fuzz && ctest -L fuzz --output-on-failure -j"$(nproc)")
