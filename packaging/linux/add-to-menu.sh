#!/bin/sh
# Adds Tamblin to your application menu: a desktop entry and its icons under
# ~/.local/share (or $XDG_DATA_HOME), starting the program in this folder.
# Run it again after moving the folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/menu-entry.sh"

mkdir -p "$applications"
for icon in $icon_files; do
  mkdir -p "$icons/${icon%/*}"
  cp "$here/icons/hicolor/$icon" "$icons/$icon.new"
  mv -f "$icons/$icon.new" "$icons/$icon"
done
EXEC_LINE=$exec_line awk '/^Exec=/ { print ENVIRON["EXEC_LINE"]; next } { print }' "$here/$id.desktop" > "$entry.new"
mv -f "$entry.new" "$entry"
update_links
# Desktops watch these folders; the icon folder's time tells icon caches to look again.
touch "$icons" 2>/dev/null || true
echo "Added Tamblin to the menu: $entry"
