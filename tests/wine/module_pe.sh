#!/usr/bin/env bash
# The built module exports exactly ENTRYPOINT and DissolveProc, undecorated,
# and imports from nothing but Windows' own DLLs.
#   module_pe.sh OBJDUMP MODULE
set -euo pipefail
objdump=$1
module=$2

dump=$("$objdump" -p "$module")

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[[:space:]]*\[ *[0-9]+\]/ {print $NF; next} on {on=0}' <<<"$dump" | sort | tr '\n' ' ')
if [ "$exports" != "DissolveProc ENTRYPOINT " ]; then
  echo "exports are '$exports', want 'DissolveProc ENTRYPOINT'" >&2
  exit 1
fi

status=0
while read -r dll; do
  case ${dll,,} in
    kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | version.dll | msvcrt.dll) ;;
    *) echo "imports $dll, which is not one of Windows' own DLLs" >&2; status=1 ;;
  esac
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
echo "exports: $exports; imports: $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
exit $status
