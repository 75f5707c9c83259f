#!/usr/bin/env bash
# Builds the Debian package and checks it: check_package.sh BUILD_DIR OUT_DIR STAGE
# (STAGE from stage.sh: the package must hold what the install puts there). Lintian errors fail; its
# warnings are printed.
set -euo pipefail
build=$1 out=$2 stage=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/mavelor_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { cat "$out/cpack.log"; echo "FAIL: no single package"; exit 1; }
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb --info "$deb"

# The runtime dependencies come from dpkg-shlibdeps (the Qt libraries the program links, libexiv2 and the
# C library), and Qt's image format plugins, which no link names.
depends=$(dpkg-deb --field "$deb" Depends)
names=$(sed -e 's/([^)]*)//g' -e 's/[|,]/\n/g' <<<"$depends" | tr -d ' ' | sort)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libxxhash0 libexiv2-27 qt6-image-formats-plugins; do
    grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb --field "$deb" Package)" = mavelor ] || fail "package name"

# The program inside is stripped.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --extract "$deb" "$work/x"
if file "$work/x/usr/bin/mavelor" | grep -q "not stripped"; then fail "program not stripped"; fi

# Installs and removes cleanly, into a scratch dpkg root (the dependencies live outside it).
admin="$work/root"
mkdir -p "$admin/var/lib/dpkg/info" "$admin/var/lib/dpkg/updates" "$admin/var/lib/dpkg/triggers"
touch "$admin/var/lib/dpkg/status" "$admin/var/lib/dpkg/available"
dpkg_root=(dpkg --root="$admin" --log=/dev/null --force-depends --force-not-root --force-script-chrootless)
echo "== install and purge in a scratch root"
"${dpkg_root[@]}" --install "$deb" || fail "dpkg --install"
[ -x "$admin/usr/bin/mavelor" ] || fail "program not installed"
if ! diff -u <(cd "$stage/root" && find . ! -type d | sort) \
        <(cd "$admin" && find . ! -type d ! -path './var/lib/dpkg/*' | sort); then
    fail "the package's files differ from the install's (- install, + package)"
fi
[ "$(dpkg-query --admindir="$admin/var/lib/dpkg" -W -f='${Status}' mavelor)" = "install ok installed" ] \
    || fail "package not recorded as installed"
"${dpkg_root[@]}" --purge mavelor || fail "dpkg --purge"
left=$(cd "$admin" && find . -mindepth 1 ! -path './var/lib/dpkg*' ! -path './var/lib' ! -path './var' \
    ! -path './usr' ! -path './usr/share' ! -path './usr/bin')
[ -z "$left" ] || { echo "$left"; fail "files left after purge"; }

echo "== lintian"
set +e
lintian --tag-display-limit 0 --display-info "$deb" >"$out/lintian.txt" 2>&1
set -e
cat "$out/lintian.txt"
if grep -q '^E: ' "$out/lintian.txt"; then fail "lintian errors"; fi
echo "lintian: $(grep -c '^E: ' "$out/lintian.txt") errors, $(grep -c '^W: ' "$out/lintian.txt") warnings"

[ "$failed" = 0 ] && echo "package OK"
exit "$failed"
