#!/usr/bin/env bash
# The per-process state check of ./test.sh, tried on two small modules of its own: a library
# of default visibility and a module sealed as the 3D plug-in is, both using one inline
# function's static. The sealed module's private copy fails the check and is named; its own
# file statics and constants do not; kept out of line in the library, the check passes.
# Usage: check_module_statics_test.sh <scripts/check-module-statics.sh>
set -euo pipefail
check=$(realpath "$1")
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

cd "$tree"
mkdir src modules
cat >src/shared.h <<'CODE'
#pragma once
inline int& SharedCount() { static int count; return count; }
int OwnerCount();
CODE
cat >src/owner.cpp <<'CODE'
#include "shared.h"
int OwnerCount() { return ++SharedCount(); }
CODE
printf '{\n  global:\n    SealedCount;\n  local:\n    *;\n};\n' >src/sealed.map
cat >src/sealed.cpp <<'CODE'
#include "shared.h"
static int calls;
const int kTable[4] = {1, 2, 3, 4};
extern "C" int SealedCount() { ++calls; return kTable[calls & 3] + ++SharedCount(); }
CODE
cat >src/sealed_fixed.cpp <<'CODE'
#include "shared.h"
static int calls;
extern "C" int SealedCount() { ++calls; return OwnerCount(); }
CODE

build() {  # the sealed module from $1
  g++ -shared -fPIC -O1 -o modules/libowner.so src/owner.cpp
  g++ -shared -fPIC -O1 -fvisibility=hidden -fvisibility-inlines-hidden -Wl,--version-script=src/sealed.map \
    -o modules/sealed.so "$1" -Lmodules -lowner -Wl,-rpath,'$ORIGIN'
}

build src/sealed.cpp
if report=$("$check" "$tree/modules" 2>&1); then
  fail "a sealed module's copy of an inline function's static passed:"$'\n'"$report"
fi
grep -qF "sealed.so keeps a private copy" <<<"$report" || fail "the module is not named:"$'\n'"$report"
grep -qxF "  SharedCount()::count" <<<"$report" || fail "the static is not named:"$'\n'"$report"
if grep -qE "calls|kTable" <<<"$report"; then fail "a file static or a constant was reported:"$'\n'"$report"; fi

build src/sealed_fixed.cpp
"$check" "$tree/modules" >/dev/null || fail "the state kept in the library alone was refused"
echo "module statics check: refuses a sealed module's private copy, names it"
