#!/usr/bin/env bash
# isolate-kernel-object.sh LEVEL INPUT.o OUTPUT.o
# Gives every symbol that INPUT.o defines for other objects to see a prefix of its own and makes
# it local, but for the kernel entry points in namespace vardel::ml::bert::LEVEL. The object's copies of inline
# and template functions (and their COMDAT groups) then stay its own when the product links
# beside the same functions built for another instruction set.
set -euo pipefail

level="$1"
input="$2"
output="$3"
keep="_ZN6vardel2ml4bert${#level}${level}"
prefix="vardel_${level}_"

renames="$output.renames"
locals="$output.locals"
# Renamed: the defined global and weak symbols, and the local ones that name COMDAT groups
# (C++ names, "_Z..."); made local: the renamed global and weak ones.
readelf -sW "$input" | awk -v keep="$keep" -v prefix="$prefix" -v locals="$locals" '
    BEGIN { printf "" > locals }
    $1 ~ /^[0-9]+:$/ && $7 != "UND" && $7 != "ABS" && $8 != "" && index($8, keep) != 1 \
        && ($5 != "LOCAL" || index($8, "_Z") == 1) && seen[$8]++ == 0 {
        print $8, prefix $8
        if ($5 != "LOCAL") print prefix $8 > locals
    }' >"$renames"

objcopy --redefine-syms="$renames" "$input" "$output.tmp"
objcopy --localize-symbols="$locals" "$output.tmp" "$output"
rm -f "$output.tmp"
