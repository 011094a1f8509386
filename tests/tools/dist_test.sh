#!/bin/sh
# Checks build/dist/MAZOVIA.ZIP as a DOS user gets it: exactly the files of
# a FreeDOS package, deflated; the programs as built; CRLF text that fits an
# 80-column screen; both manuals in Mazovia; the sources as checked out;
# and the same bytes when packed again, at another time in another time
# zone.
#
#     dist_test.sh BUILD_DIR
set -u
build=$1
source=$(cd "$(dirname "$0")/../.." && pwd)
archive=$build/dist/MAZOVIA.ZIP
mazovia=$build/tools/mazovia/mazovia
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -f "$archive" ] || { echo "FAIL: no $archive"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unpacked=$work/package

expected='APPINFO/MAZOVIA.LSM
BIN/FONTLOAD.COM
BIN/KEYDRV.COM
DOC/MAZOVIA/CZYTAJ.TXT
DOC/MAZOVIA/LICENSE.TXT
DOC/MAZOVIA/MAZOVIA.F08
DOC/MAZOVIA/MAZOVIA.F14
DOC/MAZOVIA/MAZOVIA.F16
DOC/MAZOVIA/README.TXT
SOURCE/MAZOVIA/SOURCES.ZIP'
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
for font in MAZOVIA.F16 MAZOVIA.F14 MAZOVIA.F08; do
    cmp -s "$unpacked/DOC/MAZOVIA/$font" "$build/font/$font" || fail "DOC/MAZOVIA/$font differs from $build/font/$font"
done

# CRLF after every line, the last one included; no CR or LF on its own;
# under 80 columns (one byte a character in Mazovia and ASCII)
for text in APPINFO/MAZOVIA.LSM DOC/MAZOVIA/README.TXT DOC/MAZOVIA/CZYTAJ.TXT DOC/MAZOVIA/LICENSE.TXT; do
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

# Each manual is its UTF-8 source converted to Mazovia, and decodes back to
# it. Both hold Polish letters (the English one in its key table): ł is 92h
# in Mazovia, and the UTF-8 lead byte C5h of ł and ś never is.
for manual in README CZYTAJ; do
    file=$unpacked/DOC/MAZOVIA/$manual.TXT
    "$mazovia" decode "$file" | cmp -s - "$build/dist/$manual.utf8" ||
        fail "$manual.TXT does not decode to its source"
    grep -q "$(printf '\222')" "$file" || fail "$manual.TXT has no Mazovia ł (92h)"
    ! grep -q "$(printf '\305')" "$file" || fail "$manual.TXT holds UTF-8"
done

lsm=$unpacked/APPINFO/MAZOVIA.LSM
[ "$(head -n 1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -n 1 "$lsm")" = "$(printf 'End\r')" ] ||
    fail "MAZOVIA.LSM is not enclosed in Begin3 ... End"
for field in Title Version Entered-date Description Author Copying-policy; do
    grep -q "^$field: *[^ ]" "$lsm" || fail "MAZOVIA.LSM lacks $field"
done
for file in "$lsm" "$unpacked/DOC/MAZOVIA/README.TXT" "$unpacked/DOC/MAZOVIA/CZYTAJ.TXT"; do
    grep -q 'SOURCE\\MAZOVIA\\SOURCES.ZIP' "$file" || fail "${file#$unpacked/} does not name SOURCE\\MAZOVIA\\SOURCES.ZIP"
done

# The sources: every file git sees in the checkout (tracked or new, not
# ignored, not deleted), as it is there, and nothing else.
sources=$work/sources
unzip -q "$unpacked/SOURCE/MAZOVIA/SOURCES.ZIP" -d "$sources" || fail "SOURCES.ZIP does not unpack"
(cd "$source" && git ls-files --cached --others --exclude-standard | while read -r name; do
    [ -e "$name" ] && echo "$name"; done | sort) > "$work/checkout.list"
(cd "$sources/mazovia" && find . -type f | sed 's|^\./||' | sort) > "$work/sources.list"
cmp -s "$work/checkout.list" "$work/sources.list" || fail "SOURCES.ZIP holds other files than the checkout:
$(diff "$work/checkout.list" "$work/sources.list")"
while read -r name; do
    cmp -s "$source/$name" "$sources/mazovia/$name" || fail "SOURCES.ZIP: $name differs from the checkout's"
done < "$work/sources.list"

# Its comment names the commit packed: HEAD, or with changes not committed,
# a commit of them on top of HEAD.
packed=$(unzip -zq "$unpacked/SOURCE/MAZOVIA/SOURCES.ZIP")
head=$(git -C "$source" rev-parse HEAD)
[ "$packed" = "$head" ] || [ "$(git -C "$source" rev-parse -q --verify "$packed^" 2>/dev/null)" = "$head" ] ||
    fail "SOURCES.ZIP names commit '$packed', neither HEAD ($head) nor a child of it"

# Packed again from the same inputs, later and in time zones far from UTC:
# the same bytes, SOURCES.ZIP and the whole package.
TZ=Pacific/Kiritimati cmake -DSOURCE_DIR="$source" -DBINARY_DIR="$build" -DOUTPUT="$work/SOURCES.ZIP" \
    -P "$source/dist/sources.cmake" 2>/dev/null || fail "sources.cmake failed"
cmp -s "$work/SOURCES.ZIP" "$unpacked/SOURCE/MAZOVIA/SOURCES.ZIP" || fail "SOURCES.ZIP packed again differs"
TZ=America/Adak cmake -DSETTINGS="$build/dist/package-settings.cmake" -DSOURCES="$work/SOURCES.ZIP" \
    -DSTAGE="$work/stage" -DARCHIVE="$work/MAZOVIA.ZIP" -P "$source/dist/package.cmake" || fail "package.cmake failed"
cmp -s "$work/MAZOVIA.ZIP" "$archive" || fail "MAZOVIA.ZIP packed again differs"

# A copy of the files without their repository, or one inside another
# repository, has no commit to pack: make dist says so and packs nothing.
for where in alone inside/another; do
    copy=$work/copy/$where
    mkdir -p "$copy"
    cp -R "$sources/mazovia/." "$copy"
    [ "$where" = alone ] || git init -q "$work/copy/inside"
    if cmake -DSOURCE_DIR="$copy" -DBINARY_DIR="$copy/build" -DOUTPUT="$work/$where.ZIP" \
             -P "$source/dist/sources.cmake" > "$work/refusal.txt" 2>&1; then
        fail "sources.cmake packed a copy $where"
    fi
    grep -q "is not a git checkout" "$work/refusal.txt" || fail "sources.cmake, copy $where: $(cat "$work/refusal.txt")"
    [ ! -e "$work/$where.ZIP" ] || fail "sources.cmake wrote a SOURCES.ZIP for a copy $where"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of $archive failed"
    exit 1
fi
echo "$archive: all checks passed"
