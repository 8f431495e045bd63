#!/usr/bin/env bash
# run_in_prefix.sh keeps its template in a folder of this user's alone: a
# folder planted in its place (a link, one of another user, one others may
# write in) is refused before anything in it is opened, and what the link
# points to is left as it was.
#   template_folder_test.sh RUNNER
set -uo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/elsewhere" "$work/open"
echo "someone's file" >"$work/elsewhere/lock"
ln -s "$work/elsewhere" "$work/link"
chmod 777 "$work/open"
cases=(link open)
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$work/theirs" && chown 4242 "$work/theirs" && cases+=(theirs)
fi
for c in "${cases[@]}"; do
  if ORVANE_WINE_TEMPLATE=$work/$c "$runner" /bin/true >"$work/out" 2>&1; then
    echo "FAILED: a template folder that is '$c' was used"
    failures=$((failures + 1))
  fi
  grep -q 'not a folder of this user' "$work/out" || { echo "FAILED: '$c': $(cat "$work/out")"; failures=$((failures + 1)); }
done
[ "$(cat "$work/elsewhere/lock")" = "someone's file" ] || { echo "FAILED: the link's target was written"; failures=$((failures + 1)); }
[ ! -e "$work/elsewhere/prefix-2" ] || { echo "FAILED: a prefix was made through the link"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "template folder: all refused"
[ "$failures" -eq 0 ]
