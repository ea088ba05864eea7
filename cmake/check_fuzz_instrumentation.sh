#!/usr/bin/env bash
# Fails unless every object with code in the given libraries, objects and programs carries
# libFuzzer's coverage counters (the __sancov_cntrs section that -fsanitize=fuzzer-no-link
# adds). Archives are checked member by member.
#   check_fuzz_instrumentation.sh FILE...
set -uo pipefail
[ $# -gt 0 ] || { echo "check_fuzz_instrumentation: no files" >&2; exit 2; }
bad=0
for file in "$@"; do
  [ -f "$file" ] || { echo "missing: $file (build every target first)"; bad=1; continue; }
  # readelf prints "File: archive(member)" before each archive member; a plain object,
  # library or program is one unit. A unit with a non-empty code section must have counters.
  readelf -SW "$file" | awk -v file="$file" '
    function close_unit() {
      if (unit != "" && code && !counters) { print "not instrumented: " unit; missing = 1 }
    }
    /^File: / { close_unit(); unit = substr($0, 7); code = 0; counters = 0; next }
    /\] / {
      if (unit == "") unit = file
      line = $0; sub(/^.*\] +/, "", line); split(line, f, " +")
      # The sanitizers own module constructors are no code of the unit: a unit of data alone
      # has them and nothing to count.
      if (f[1] ~ /^\.text/ && f[1] !~ /^\.text\.(asan|ubsan|sancov)\.module_(ctor|dtor)/ && f[5] !~ /^0+$/) code = 1
      if (f[1] == "__sancov_cntrs") counters = 1
    }
    END { close_unit(); exit missing }' || bad=1
done
[ $bad -eq 0 ] && echo "fuzz instrumentation: $# files, every unit with code has coverage counters"
exit $bad
