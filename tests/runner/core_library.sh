#!/usr/bin/env bash
# The core library as the runner loads it: it does not link the libraries opened on first
# use (sound, HTTP, PDF: app/platform/lazy_library.hpp), and it exports only what the
# runner calls (app/core_exports.map).
# Usage: core_library.sh <libquillet-core.so>
set -euo pipefail
library=$1
needed=$(objdump -p "$library" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || { echo "FAIL: no NEEDED entries read from $library" >&2; exit 1; }
for lazy in libgstreamer libsoup libpoppler; do
  if grep -q "^$lazy" <<<"$needed"; then
    echo "FAIL: $library links $(grep "^$lazy" <<<"$needed"), which is to be opened on first use" >&2
    exit 1
  fi
done
exported=$(nm -D --defined-only -C "$library" | awk '{ $1 = ""; $2 = ""; print }' | sed 's/^ *//')
grep -q '^quillet::appMain(quillet::RunnerLink)$' <<<"$exported" ||
  { echo "FAIL: quillet::appMain is not exported" >&2; exit 1; }
others=$(grep -v -e '^quillet::appMain' -e '^quillet::MethodChannel::' -e '^quillet::MethodResponse::' \
  -e '^quillet::assets::' -e '^_init$' -e '^_fini$' <<<"$exported" || true)
if [ -n "$others" ]; then
  echo "FAIL: $library exports more than the runner needs:" >&2
  head -20 <<<"$others" >&2
  exit 1
fi
echo "core library: $(wc -l <<<"$needed") libraries linked, $(wc -l <<<"$exported") symbols exported"
