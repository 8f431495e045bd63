#!/usr/bin/env bash
# Analyze through the orvane command under Wine, then the statistics file the
# real module wrote checked byte for byte against its documented format.
set -euo pipefail
source_dir=${ORVANE_SOURCE:?}
image=$source_dir/examples/chelsea.png
"$source_dir/orvane" analyze "$image"
/usr/bin/python3 "$source_dir/tests/wine/statistics_format.py" "$image" "${ORVANE_TEST_DRIVE_C:?}/e11hh33"
