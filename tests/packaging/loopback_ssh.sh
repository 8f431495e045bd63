#!/usr/bin/env bash
# A stand-in for ssh that logs into a "node" on this machine: the remote
# command runs in a folder of its own with the bare environment an ssh login
# gives (no DISPLAY, no WINEPREFIX, nothing of the caller's), so GNU parallel
# and rsync go through their whole remote path without a network.
#   loopback_ssh.sh [SSH OPTIONS] NODE [--] COMMAND...
# NODE is a folder under ORVANE_LOOPBACK_NODES: NODE/home is the login's home
# and working folder, NODE/usr/bin (when there) comes first on its PATH, as
# an installed package's /usr/bin would.
set -euo pipefail
nodes=${ORVANE_LOOPBACK_NODES:?loopback_ssh: ORVANE_LOOPBACK_NODES is not set}

while [ $# -gt 0 ]; do
  case $1 in
    -[bcDEeFIiJLlmOoPpQRSWw]) shift 2 ;;
    -*) shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "loopback_ssh: no node given" >&2; exit 255; }
node=$nodes/${1#*@}
shift
[ "${1:-}" = -- ] && shift
[ -d "$node/home" ] || { echo "loopback_ssh: no node $node" >&2; exit 255; }

cd "$node/home"
# As sshd does: the words are joined and handed to the login shell.
exec env -i HOME="$node/home" USER="$(id -un)" LOGNAME="$(id -un)" SHELL=/bin/bash \
  LANG=C.UTF-8 PATH="$node/usr/bin:/usr/local/bin:/usr/bin:/bin" \
  /bin/bash -c "$*"
