#!/usr/bin/env bash
# Runs the README's test command on a fresh Debian 12: makes a minimal root with debootstrap
# (git, sudo and ca-certificates only), clones this repository's HEAD into root's home there
# (0700) and runs `.ci/run` in it under chroot, on the cores given, with no compiler cache.
# The machine's apt sources, trust store and npm settings are copied in so that the root reaches
# the same registries. Run as root. Prints the run's time at the end; the root stays for a look.
#
#   scripts/fresh-machine-test.sh [--cores 0-7] [--root DIR] [--keep-root]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cores="0-7"
root="$repo/build/fresh-machine"
keep_root=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --cores) cores="$2"; shift 2 ;;
        --root) root="$2"; shift 2 ;;
        --keep-root) keep_root=1; shift ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
done

if [[ "$(id -u)" -ne 0 ]]; then
    echo "fresh-machine-test.sh makes a root with debootstrap and chroot: run it as root" >&2
    exit 1
fi
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap

# The mirror the machine itself uses.
mirror="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)"
[[ -n "$mirror" ]] || mirror="$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null)"
mirror="${mirror:-http://deb.debian.org/debian}"

if [[ $keep_root -eq 0 || ! -x "$root/bin/bash" ]]; then
    rm -rf "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase --include=git,sudo,ca-certificates bookworm "$root" "$mirror"
fi

# What the machine's registries need: apt sources and settings, the trust store, npm settings.
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/" 2>/dev/null || true
[[ -f /etc/apt/sources.list ]] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
find "$root/etc/apt/sources.list.d" -name '*.disabled*' -delete
cp -a /etc/apt/apt.conf.d/. "$root/etc/apt/apt.conf.d/"
if [[ -d /usr/local/share/ca-certificates ]]; then
    cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null
fi
for rc in /etc/npmrc /usr/etc/npmrc /root/.npmrc; do
    if [[ -f "$rc" ]]; then
        mkdir -p "$root$(dirname "$rc")"
        cp "$rc" "$root$rc"
    fi
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

# The project in root's 0700 home, as a user would clone it.
chmod 700 "$root/root"
rm -rf "$root/root/vardel"
git clone -q "$repo" "$root/root/vardel"

# Inside a mount namespace of its own, so that every mount ends with the run.
start=$SECONDS
set +e
unshare --mount --fork bash -s "$root" "$cores" <<'INNER'
set -euo pipefail
root="$1"; cores="$2"
mount -t proc proc "$root/proc"
mount --rbind /sys "$root/sys"
mount --rbind /dev "$root/dev"
chmod 1777 "$root/tmp"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
exec taskset -c "$cores" chroot "$root" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 CI=true \
    CCACHE_DISABLE=1 NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt \
    bash -c 'cd /root/vardel && bash .ci/run'
INNER
status=$?
set -e
elapsed=$((SECONDS - start))
printf 'fresh machine: .ci/run ended with %d after %d min %02d s on cores %s\n' \
    "$status" $((elapsed / 60)) $((elapsed % 60)) "$cores"
exit "$status"
