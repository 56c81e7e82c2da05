#!/bin/sh
# Fails when a shared library exports anything beyond its flat C interface.
set -eu
bad=$(nm -D --defined-only "$1" | awk '{print $NF}' | grep -v -E '^PLR_' || true)
[ -z "$bad" ] || { echo "pelorin exports extra symbols:"; echo "$bad"; exit 1; }
bad=$(nm -D --defined-only "$2" | awk '{print $NF}' | grep -v -E '^(QIV_|ReadMemory$|SetMemoryPointer$)' || true)
[ -z "$bad" ] || { echo "QIV exports extra symbols:"; echo "$bad"; exit 1; }
echo "exports ok"
