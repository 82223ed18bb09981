#!/usr/bin/env bash
# Registers the program as the handler of "vardel-studio://" links for this user: writes
# vardel-studio.desktop into $XDG_DATA_HOME/applications and makes it the default handler of
# x-scheme-handler/vardel-studio. The argument is the program to start.
set -euo pipefail

program="$(realpath "${1:?usage: install.sh <program>}")"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
entry="$apps/vardel-studio.desktop"

# The entry starts the program through a link without blanks in its name: the program's own
# name has one, which xdg-open's generic launcher cannot start.
launcher="$data/vardel-studio/vardel-studio"
mkdir -p "$(dirname "$launcher")"
ln -sfn "$program" "$launcher"

# Exec quoting of desktop entries: an argument with reserved characters goes in double quotes,
# inside which \ " ` $ are escaped with a backslash; the whole value is a string, whose
# backslashes are escaped again; % is doubled.
quoted="$(printf '%s' "$launcher" | sed -e 's/%/%%/g')"
if [[ "$launcher" =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?\#\(\)\`] ]]; then
    quoted="\"$(printf '%s' "$quoted" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')\""
fi

mkdir -p "$apps"
tmp="$(mktemp "$apps/.vardel-studio.desktop.XXXXXX")"
cat >"$tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Vardel Studio
Comment=Sound-design instrument
Exec=$quoted %u
Terminal=false
NoDisplay=true
Categories=AudioVideo;Audio;
MimeType=x-scheme-handler/vardel-studio;
DESKTOP
chmod 0644 "$tmp"
mv -f "$tmp" "$entry"

if command -v xdg-mime >/dev/null; then
    xdg-mime default vardel-studio.desktop x-scheme-handler/vardel-studio
else
    echo "xdg-mime is missing (xdg-utils): vardel-studio:// links are not registered" >&2
fi
if command -v update-desktop-database >/dev/null; then
    update-desktop-database "$apps" 2>/dev/null || true
fi
