#!/usr/bin/env bash
# A message named when compiled takes as many values as its template has places: the check
# compiles with the right counts and refuses one value too many, as C++17 and as C++20.
# usage: message_template_check.sh COMPILER SOURCE_DIR
set -euo pipefail
compiler=$1 root=$2
source=$root/tests/program_support/message_template_check.cpp
for standard in c++17 c++20; do
  "$compiler" -std=$standard -I"$root/src" -fsyntax-only "$source" ||
    { echo "the right counts do not compile as $standard" >&2; exit 1; }
  if "$compiler" -std=$standard -I"$root/src" -fsyntax-only -DWRONG_COUNT "$source" 2>/dev/null; then
    echo "a value too many compiles as $standard" >&2
    exit 1
  fi
done
echo "message templates: the counts are checked when compiled"
