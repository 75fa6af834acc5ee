#!/usr/bin/env bash
# check_catalogues.sh PO_DIR TEMPLATE
set -euo pipefail
po_dir=$1
template=$2
status=0
for language in $(grep -v '^#' "$po_dir/LINGUAS"); do
  catalogue="$po_dir/$language.po"
  msgfmt --check --output-file=/dev/null "$catalogue" || { echo "$catalogue: msgfmt --check failed"; status=1; }
  # Untranslated and fuzzy entries count as missing.
  msgcmp "$catalogue" "$template" || { echo "$catalogue: a text of the template is not translated"; status=1; }
  if grep -q '^#, fuzzy' "$catalogue"; then echo "$catalogue: holds fuzzy entries"; status=1; fi
done
exit $status
