#!/usr/bin/env bash
# The core layer and its tests build and link without GTK or WebKit: the suite's binary needs neither.
set -euo pipefail
binary="$1"
needed="$(readelf -d "$binary" | grep NEEDED || true)"
if grep -Ei 'gtk|webkit|gdk|soup' <<<"$needed"; then
  echo "$binary links GTK or WebKit" >&2
  exit 1
fi
