#!/bin/sh
# Takes the menu entry that add-to-menu.sh wrote for this folder out of your
# application menu again, with its icons. An entry that starts another copy of
# Tamblin is left alone.
set -eu
here=$(cd "$(dirname "$0")" && pwd -P)
. "$here/menu-entry.sh"

# (Earlier copies of this script always quoted the path.)
if [ -e "$entry" ] && ! grep -qxF -e "$exec_line" -e "$quoted_exec_line" "$entry"; then
  echo "The menu entry $entry starts another copy of Tamblin; left as it is." >&2
  exit 1
fi
rm -f "$entry"
update_links
for icon in $icon_files; do
  rm -f "$icons/$icon"
done
touch "$icons" 2>/dev/null || true
echo "Removed Tamblin from the menu."
