#!/bin/sh
# Checks build/dist/MAZOVIA.ZIP as a DOS user gets it: exactly the files of
# a FreeDOS package, deflated; the programs as built; CRLF text that fits an
# 80-column screen; the manual in Mazovia.
#
#     dist_test.sh BUILD_DIR
set -u
build=$1
archive=$build/dist/MAZOVIA.ZIP
mazovia=$build/tools/mazovia/mazovia
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$archive" ] || { echo "FAIL: no $archive"; exit 1; }
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT

expected='APPINFO/MAZOVIA.LSM
BIN/FONTLOAD.COM
BIN/KEYDRV.COM
DOC/MAZOVIA/LICENSE.TXT
DOC/MAZOVIA/README.TXT'
names=$(unzip -Z1 "$archive" | sort)
[ "$names" = "$expected" ] || fail "the archive holds
$names
instead of
$expected"

# unzip -v lists the method of each entry: Defl:N, Defl:X, ... or Stored
unzip -v "$archive" | awk 'NR > 3 && $2 ~ /:|Stored/ && $2 !~ /^Defl:/ { print $8 ": " $2; bad = 1 } END { exit bad }' ||
    fail "entries above are not deflated"

unzip -q "$archive" -d "$unpacked" || fail "unzip failed"
for program in KEYDRV.COM FONTLOAD.COM; do
    cmp -s "$unpacked/BIN/$program" "$build/dos/$program" || fail "BIN/$program differs from $build/dos/$program"
done

# CRLF after every line, the last one included; no CR or LF on its own;
# under 80 columns (one byte a character in Mazovia and ASCII)
for text in APPINFO/MAZOVIA.LSM DOC/MAZOVIA/README.TXT DOC/MAZOVIA/LICENSE.TXT; do
    file=$unpacked/$text
    [ -s "$file" ] || { fail "$text is empty"; continue; }
    [ "$(tail -c 2 "$file" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "$text does not end with CR LF"
    LC_ALL=C awk -v name="$text" '
        { line = $0 }
        !sub(/\r$/, "", line) { printf "%s:%d: no CR before LF\n", name, NR; bad = 1 }
        index(line, "\r")     { printf "%s:%d: CR inside the line\n", name, NR; bad = 1 }
        length(line) >= 80    { printf "%s:%d: %d columns\n", name, NR, length(line); bad = 1 }
        END { exit bad }' "$file" || fail "$text breaks the text rules above"
done

# The manual is the UTF-8 source converted to Mazovia: nothing in it is
# UTF-8 any more, and it decodes back to the source.
"$mazovia" decode "$unpacked/DOC/MAZOVIA/README.TXT" | cmp -s - "$build/dist/README.utf8" ||
    fail "README.TXT does not decode to its source"
grep -q "$(printf '\222')" "$unpacked/DOC/MAZOVIA/README.TXT" || fail "README.TXT has no Mazovia ł (92h)"

lsm=$unpacked/APPINFO/MAZOVIA.LSM
[ "$(head -n 1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -n 1 "$lsm")" = "$(printf 'End\r')" ] ||
    fail "MAZOVIA.LSM is not enclosed in Begin3 ... End"
for field in Title Version Entered-date Description Author Copying-policy; do
    grep -q "^$field: *[^ ]" "$lsm" || fail "MAZOVIA.LSM lacks $field"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of $archive failed"
    exit 1
fi
echo "$archive: all checks passed"
