#!/usr/bin/env bash
# Runs the platform, core, capture, framework, app, standalone, web and recorder suites as another
# user, with VARDEL_STUDIO_ROOT set, and checks that they wrote nothing outside that root. The
# suites run side by side, each with a root, home and working folder of its own. The suites and
# the tools they start are run from a copy in the work folder, so the check passes wherever the
# build lies (a checkout in a home folder other users cannot enter, such as root's).
set -euo pipefail

tests_dir="$(realpath "$1")"
if [[ "$(id -u)" -ne 0 ]] || ! command -v setpriv >/dev/null; then
    echo "needs root to run as another user: skipped"
    exit 77
fi

user=nobody
uid="$(id -u "$user")"
gid="$(id -g "$user")"

work="$(mktemp -d /tmp/vh-XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/bin"
chmod 755 "$work/bin"

# Suites find their tools beside themselves: every program of the tests folder comes along
# (linked when on the same file system, copied otherwise).
for program in "$tests_dir"/vardel_* "$tests_dir/Vardel Studio Pages"; do
    [[ -f "$program" && -x "$program" ]] || continue
    ln "$program" "$work/bin/" 2>/dev/null || cp "$program" "$work/bin/"
done
chmod -R a+rX "$work/bin"
# So does the factory package the build made, which the app suite installs.
factory="$tests_dir/../factory/content"
factory_copy=()
if [[ -d "$factory" ]]; then
    # A temporary folder on another file system (a tmpfs /tmp) takes no hard links: what the
    # failed linking made is cleared before the copy, which would otherwise land inside it.
    cp -al "$factory" "$work/factory" 2>/dev/null || { rm -rf "$work/factory"; cp -R "$factory" "$work/factory"; }
    chmod -R a+rX "$work/factory"
    factory_copy=(VARDEL_FACTORY_CONTENT="$work/factory")
fi
marker="$work/marker"
touch "$marker"
sleep 1

suites=(vardel_platform_tests vardel_core_tests vardel_capture_tests vardel_framework_tests vardel_app_tests vardel_standalone_tests vardel_web_tests vardel_recorder_tests)
pids=()
index=0
for suite in "${suites[@]}"; do
    exe="$work/bin/$suite"
    [[ -x "$exe" ]] || continue
    # Short folder names: the suites make local sockets below their roots, and a socket's path
    # has at most 107 bytes.
    index=$((index + 1))
    root="$work/$index" home="$work/h$index" cwd="$work/c$index"
    mkdir -p "$root" "$home" "$cwd"
    chown "$uid:$gid" "$root" "$home"
    (cd "$cwd" && env -i PATH="$PATH" HOME="$home" \
        VARDEL_STUDIO_ROOT="$root" XDG_CACHE_HOME="$root/cache" "${factory_copy[@]}" \
        ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
        setpriv --reuid="$uid" --regid="$gid" --clear-groups "$exe" --gtest_brief=1) >"$work/$suite.log" 2>&1 &
    pids+=("$suite:$!")
done

status=0
for entry in "${pids[@]}"; do
    suite="${entry%%:*}"
    if wait "${entry#*:}"; then
        tail -n 3 "$work/$suite.log"
    else
        echo "$suite failed when run as $user:"
        cat "$work/$suite.log"
        status=1
    fi
done

if [[ $status -ne 0 ]]; then
    exit 1
fi

outside="$( { find "$work"/h* -mindepth 1; \
              find /tmp /var/tmp /dev/shm -xdev -newer "$marker" -user "$user" 2>/dev/null | grep -v "^$work/" ; } || true)"
if [[ -n "$outside" ]]; then
    echo "files written outside VARDEL_STUDIO_ROOT:"
    echo "$outside"
    exit 1
fi
echo "nothing written outside VARDEL_STUDIO_ROOT"
