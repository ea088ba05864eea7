#!/usr/bin/env bash
# Fails unless the program's pre-initialisation array begins with the named slot: the function
# it holds then runs before any other pre-initialisation, and so before any library's
# initialiser. A slot's place in the array follows the link order of the objects that hold
# slots, which nothing else in the build keeps.
#   check_preinit_first.sh PROGRAM SLOT
set -uo pipefail
[ $# -eq 2 ] || { echo "check_preinit_first: PROGRAM SLOT" >&2; exit 2; }
program=$1 slot=$2
start=$(readelf -SW "$program" | sed 's/^ *\[ *[0-9]*\]//' | awk '$1 == ".preinit_array" { print $3 }')
# The slot is a local of its file: nm names it with its namespace, or without one in C.
at=$(nm -C "$program" | awk -v slot="$slot" '{ name = $0; sub(/^[0-9a-f]+ [A-Za-z] /, "", name)
  if (name == slot || substr(name, length(name) - length(slot) - 1) == "::" slot) print $1 }')
if [ -z "$start" ] || [ -z "$at" ]; then
  echo "check_preinit_first: $program has no pre-initialisation array or no slot $slot" >&2
  exit 1
fi
if [ $((16#$start)) -ne $((16#$at)) ]; then
  echo "check_preinit_first: $slot is not the first slot of $program's pre-initialisation array" \
    "(the array begins at 0x$start, the slot lies at 0x$at): its object must be linked first" >&2
  exit 1
fi
