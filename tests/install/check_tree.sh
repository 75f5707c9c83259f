#!/usr/bin/env bash
# Checks a tree installed by stage.sh: check_tree.sh STAGE PREFIX SOURCE_DIR
set -euo pipefail
root=$1/root prefix=$2 src=$3
p="$root$prefix"
id=org.example.mavelor
sizes=(16 24 32 48 64 128 256)
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Exactly these files, nothing more: a stray install shows up here.
expected=(
    "${prefix#/}/bin/mavelor"
    "${prefix#/}/share/applications/$id.desktop"
    "${prefix#/}/share/doc/mavelor/changelog.gz"
    "${prefix#/}/share/doc/mavelor/copyright"
    "${prefix#/}/share/man/man1/mavelor.1.gz"
    "${prefix#/}/share/mavelor/readme.txt"
    "${prefix#/}/share/metainfo/$id.metainfo.xml"
)
for s in "${sizes[@]}"; do
    expected+=("${prefix#/}/share/icons/hicolor/${s}x${s}/apps/$id.png")
done
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
        <(cd "$root" && find . -mindepth 1 ! -type d | sed 's|^\./||' | sort); then
    fail "installed files differ from the expected list (- expected, + installed)"
fi

# Modes: folders and the program 755, everything else 644.
while IFS= read -r entry; do fail "folder not 755: $entry"; done < <(find "$root" -mindepth 1 -type d ! -perm 755)
[ "$(stat -c %a "$p/bin/mavelor")" = 755 ] || fail "program not 755"
while IFS= read -r entry; do fail "file not 644: $entry"; done \
    < <(find "$root" -type f ! -path "*/bin/mavelor" ! -perm 644)

# The manual is the shipped one, byte for byte.
cmp -s "$src/resources/readme.txt" "$p/share/mavelor/readme.txt" || fail "installed manual differs from resources/readme.txt"

# Each icon is a PNG of its folder's size (width and height from the IHDR chunk).
for s in "${sizes[@]}"; do
    f="$p/share/icons/hicolor/${s}x${s}/apps/$id.png"
    [ -f "$f" ] || continue
    [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$f is not a PNG"
    read -r w h < <(od -An -tu4 --endian=big -j16 -N8 "$f")
    [ "$w $h" = "$s $s" ] || fail "$f is ${w}x${h}, not ${s}x${s}"
done

# One application id everywhere.
desktop="$p/share/applications/$id.desktop"
metainfo="$p/share/metainfo/$id.metainfo.xml"
grep -qx "Icon=$id" "$desktop" || fail "desktop entry's icon is not $id"
grep -qx "Exec=mavelor" "$desktop" || fail "desktop entry does not start mavelor"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launchable is not $id.desktop"
grep -q "<metadata_license>CC0-1.0</metadata_license>" "$metainfo" || fail "metainfo licence"
grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "project licence"
grep -q "<summary xml:lang=\"ja\">" "$metainfo" || fail "no Japanese summary"
grep -q "<screenshot type=\"default\">" "$metainfo" || fail "no screenshot"
grep -q "Permission is hereby granted, free of charge" "$p/share/doc/mavelor/copyright" || fail "copyright lacks the licence"
zcat "$p/share/man/man1/mavelor.1.gz" | grep -q "^mavelor \\\\- " || fail "manual page has no NAME line"

# The validators: any remark fails, hints included.
echo "== desktop-file-validate"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: exit status"
[ -z "$out" ] || { echo "$out"; fail "desktop-file-validate has remarks"; }
echo "== appstreamcli validate --no-net"
appstreamcli validate --no-net --pedantic --no-color "$metainfo" || fail "appstreamcli validate"
echo "== appstreamcli validate-tree --no-net"
appstreamcli validate-tree --no-net --no-color "$root" || fail "appstreamcli validate-tree"

[ "$failed" = 0 ] && echo "installed tree OK"
exit "$failed"
