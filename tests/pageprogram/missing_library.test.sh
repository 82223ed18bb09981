#!/usr/bin/env bash
# The page program on a system without one of the web view's libraries: a preloaded dlopen
# refuses that one soname, as a loader that finds no such file does. The program must name the
# Debian package that ships it on standard error and exit with 4 before it starts GTK; with
# nothing hidden it gets past that check.
set -euo pipefail

tests_dir="$(realpath "$1")"
page="$tests_dir/Vardel Studio Pages"
if [[ ! -x "$page" ]] || ! command -v cc >/dev/null; then
    echo "needs the page program beside the suites and a C compiler: skipped"
    exit 77
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/hide.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* dlopen (const char* name, int flags)
{
    void* (*next) (const char*, int) = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");
    const char* hidden = getenv ("VARDEL_HIDDEN_LIBRARY");

    if (name != NULL && hidden != NULL && strcmp (name, hidden) == 0)
    {
        char missing[512];
        snprintf (missing, sizeof missing, "/nonexistent/%s", name);
        return next (missing, flags);
    }

    return next (name, flags);
}
C
cc -shared -fPIC -o "$work/hide.so" "$work/hide.c" -ldl

# run_page SONAME: the page program's exit status, its standard error in $work/err. Its parent
# is the shell that runs it, whose pid it is given; its pipes are empty files.
run_page() {
    local status=0
    VARDEL_HIDDEN_LIBRARY="$1" LD_PRELOAD="$work/hide.so" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
        "$page" --juce-gtkwebkitfork-child 3 4 "" "$BASHPID" 3</dev/null 4>/dev/null 2>"$work/err" || status=$?
    echo "$status"
}

failures=0
while read -r soname package; do
    status="$(run_page "$soname")"
    if [[ "$status" != 4 ]] || ! grep -q "$soname cannot be opened (/nonexistent/$soname: .*Debian package $package " "$work/err"; then
        echo "FAIL: with $soname hidden the page program exited with $status and said:"; cat "$work/err"
        failures=$((failures + 1))
    else
        echo "$soname hidden: exit 4, $(grep -o "Debian package $package" "$work/err")"
    fi
done <<'TABLE'
libwebkit2gtk-4.0.so.37 libwebkit2gtk-4.0-37
libgtk-3.so.0 libgtk-3-0
TABLE

status="$(run_page none)"
if [[ "$status" == 4 ]] || grep -q "Debian package" "$work/err"; then
    echo "FAIL: with every library present the page program exited with $status and said:"; cat "$work/err"
    failures=$((failures + 1))
fi

[[ $failures -eq 0 ]] || exit 1
echo "each missing library named with its package"
