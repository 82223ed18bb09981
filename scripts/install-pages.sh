#!/usr/bin/env bash
# Installs a build of the editor's pages as ClientResources/dist of the product data folder
# ($XDG_DATA_HOME/Vardel/Vardel Studio, or <root>/data/Vardel/Vardel Studio with
# VARDEL_STUDIO_ROOT=<root>). The new files are copied beside the old ones and take their place
# in one rename, so a running program serves either the old pages or the new ones, never a mix.
#
#   scripts/install-pages.sh [built pages, default pages/dist]
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
built="${1:-$repo/pages/dist}"
[[ -f "$built/index.html" ]] || { echo "no page build in $built: run scripts/build-pages.sh" >&2; exit 1; }

if [[ -n "${VARDEL_STUDIO_ROOT:-}" ]]; then
    data="$VARDEL_STUDIO_ROOT/data/Vardel/Vardel Studio"
else
    data="${XDG_DATA_HOME:-$HOME/.local/share}/Vardel/Vardel Studio"
fi
resources="$data/ClientResources"
mkdir -p "$resources"

staged="$(mktemp -d "$resources/.dist-new.XXXXXX")"
trap 'rm -rf "$staged"' EXIT
cp -R "$built/." "$staged/"
chmod 755 "$staged"

# An existing folder is exchanged with the new one (renameat2 with RENAME_EXCHANGE), then the
# old files, now under the staged name, are removed.
/usr/bin/python3 - "$staged" "$resources/dist" <<'PY'
import ctypes, os, sys
staged, target = sys.argv[1], sys.argv[2]
if not os.path.lexists(target):
    os.rename(staged, target)
    os.mkdir(staged)
    sys.exit(0)
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, staged.encode(), AT_FDCWD, target.encode(), RENAME_EXCHANGE) != 0:
    error = ctypes.get_errno()
    sys.exit(f"cannot replace {target}: {os.strerror(error)}")
PY
