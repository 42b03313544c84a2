#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as the repository's .clang-format says, with
# clang-format 14 (Debian's). Lists the files that are not and fails; changes nothing.
#   scripts/check-format.sh            every tracked file
# To mend: clang-format -i <the files listed>
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null && "$candidate" --version | grep -q 'version 14\.'; then
    format="$candidate"
    break
  fi
done
if [ -z "$format" ]; then
  echo "check-format: clang-format 14 is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

list="$(mktemp)"
trap 'rm -f "$list"' EXIT
git ls-files -z -- '*.cpp' '*.cc' '*.h' '*.hpp' '*.inl' |
  xargs -0 -r -n 16 -P "${WRENFEL_JOBS:-$(nproc)}" sh -c '
    f="$0"; for file in "$@"; do
      "$f" --style=file "$file" | cmp -s - "$file" || printf "%s\n" "$file"
    done' "$format" >"$list"

if [ -s "$list" ]; then
  echo "check-format: these files differ from what $format makes of them:" >&2
  sort "$list" | sed 's/^/  /' >&2
  exit 1
fi
echo "check-format: $(git ls-files -- '*.cpp' '*.cc' '*.h' '*.hpp' '*.inl' | wc -l) files formatted"
