#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing.
# Runs apt-get as root, or through sudo when not root.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The page tests' npm packages (playwright-core), installed from their committed lockfile;
# skipped while node_modules matches it.
install_page_tooling() {
    local pages="$here/../tests/editor/pages"
    [[ -f "$pages/package-lock.json" ]] || return 0
    if ! command -v npm >/dev/null 2>&1; then
        local sudo_if_needed=()
        [[ "$(id -u)" -eq 0 ]] || sudo_if_needed=(sudo)
        DEBIAN_FRONTEND=noninteractive "${sudo_if_needed[@]}" apt-get -o DPkg::Lock::Timeout=900 \
            install -y -q --no-install-recommends npm
    fi
    if ! cmp -s "$pages/package-lock.json" "$pages/node_modules/.installed-lock.json"; then
        (cd "$pages" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$pages/package-lock.json" "$pages/node_modules/.installed-lock.json"
    fi
}

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
    install_page_tooling
    exit 0
fi

echo "Installing: ${missing[*]}"
if [[ "$(id -u)" -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "Missing packages and neither root nor sudo: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
# Another install running on this machine holds the lock for a while: wait for it.
lock_wait=(-o DPkg::Lock::Timeout=900)
"${as_root[@]}" apt-get "${lock_wait[@]}" update -q
"${as_root[@]}" apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
install_page_tooling
