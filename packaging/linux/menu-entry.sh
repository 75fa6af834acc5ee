# Shared by add-to-menu.sh and remove-from-menu.sh (sourced, with $here set):
# where the menu entry and its icons go, the entry's Exec line, and the
# registration of its tamblin:// links.
marker="$here/.tamblin-app"
if [ ! -f "$marker" ]; then
  echo "$here is not a Tamblin app folder (no .tamblin-app)." >&2
  exit 1
fi
id=$(head -n 1 "$marker")
case $id in
  '' | *[!A-Za-z0-9._-]*) echo "The marker $marker does not name an application id." >&2; exit 1 ;;
esac
case $here in
  *'
'*) echo "Tamblin cannot be added to the menu from a folder whose name holds a line break." >&2; exit 1 ;;
esac

data=${XDG_DATA_HOME:-$HOME/.local/share}
applications="$data/applications"
icons="$data/icons/hicolor"
entry="$applications/$id.desktop"
icon_files=$(cd "$here/icons/hicolor" && find . -path "*/apps/$id.*" -type f | sed 's|^\./||' | sort)

# The program's path as one quoted Exec argument: \ " ` $ get a backslash,
# then the entry's own string escapes double every backslash and every %.
quoted=$(printf '%s' "$here/tamblin" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
# %u: a tamblin:// link the desktop opens with Tamblin. The path goes
# unquoted where it holds nothing that needs quoting: xdg-open's generic
# mode takes the first word of the line as it stands, quotes and all.
quoted_exec_line="Exec=\"$quoted\" %u"
case $here/tamblin in
  *[!A-Za-z0-9_./+,:@=-]*) exec_line=$quoted_exec_line ;;
  *) exec_line="Exec=$here/tamblin %u" ;;
esac

# Which entry opens tamblin:// links: the folder's desktop database
# (mimeinfo.cache), which GIO (gio open, the desktops) and xdg-open read.
update_links() {
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$applications" || true
  else
    echo "update-desktop-database (desktop-file-utils) is not installed: tamblin:// links may not open Tamblin." >&2
  fi
}
