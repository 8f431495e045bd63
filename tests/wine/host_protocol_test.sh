#!/usr/bin/env bash
# Drives orvane-host.exe through its protocol from a Python client, inside
# the private Wine prefix run_in_prefix.sh made for it.
set -euo pipefail
exec /usr/bin/python3 "$(dirname "$0")/host_protocol_test.py" "$@"
