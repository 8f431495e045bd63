#!/usr/bin/env bash
# The built module exports exactly ENTRYPOINT and DissolveProc, undecorated;
# it and the host program import from nothing but Windows' own DLLs, and not
# from the window system: a host that runs the module silently (a batch's,
# by the hundred) must not load it, as each process that does joins the
# desktop at its start through the prefix's one server.
#   module_pe.sh OBJDUMP MODULE HOST
set -euo pipefail
objdump=$1
module=$2
host=$3

status=0
imports_of() {  # FILE: checks its imports, prints them
  local dump dll
  dump=$("$objdump" -p "$1")
  while read -r dll; do
    case ${dll,,} in
      kernel32.dll | advapi32.dll | version.dll | msvcrt.dll) ;;
      user32.dll | gdi32.dll)
        echo "${1##*/} imports $dll: the window system is to be loaded only when a window is shown" >&2
        status=1 ;;
      *) echo "${1##*/} imports $dll, which is not one of Windows' own DLLs" >&2; status=1 ;;
    esac
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")
  echo "${1##*/} imports: $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump" | tr '\n' ' ')"
}

exports=$("$objdump" -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[[:space:]]*\[ *[0-9]+\]/ {print $NF; next} on {on=0}' | sort | tr '\n' ' ')
if [ "$exports" != "DissolveProc ENTRYPOINT " ]; then
  echo "exports are '$exports', want 'DissolveProc ENTRYPOINT'" >&2
  status=1
fi
echo "exports: $exports"
imports_of "$module"
imports_of "$host"
exit $status
