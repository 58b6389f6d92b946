#!/usr/bin/env bash
# Runs the tests of `program` that `filter` ("A.*:B.*-C.x:D.y") picks, under the zone in TZ.
# Fails when the zone is not installed (the C library would quietly fall back to UTC) or
# when a suite or a left-out test the filter names does not exist.
set -euo pipefail
program=$1
filter=$2

zoneinfo=${TZDIR:-/usr/share/zoneinfo}
if [ -z "${TZ:-}" ] || [ ! -f "$zoneinfo/$TZ" ]; then
  echo "time zone '${TZ:-}' is not installed under $zoneinfo (tzdata)" >&2
  exit 1
fi

# Every test as "Suite.Test", parameter comments dropped.
listed=$("$program" --gtest_list_tests | awk '
  /^[^ ]/ { suite = $1; next }
  { print suite $1 }')
missing=0
IFS=: read -ra suites <<<"${filter%%-*}"
for s in "${suites[@]}"; do
  suite=${s%.\*}
  if ! grep -q "^${suite}\." <<<"$listed"; then
    echo "no suite $suite in $program" >&2
    missing=1
  fi
done
if [[ $filter == *-* ]]; then
  IFS=: read -ra left <<<"${filter#*-}"
  for t in "${left[@]}"; do
    if ! grep -qx "$t" <<<"$listed"; then
      echo "no test $t in $program" >&2
      missing=1
    fi
  done
fi
[ "$missing" -eq 0 ] || exit 1

exec "$program" --gtest_brief=1 --gtest_filter="$filter"
