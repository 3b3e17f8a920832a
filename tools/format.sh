#!/usr/bin/env bash
# Lays out every C++ file of the project by .clang-format.
#
#   tools/format.sh            rewrites the files that differ
#   tools/format.sh --check    changes nothing; lists the files that differ and
#                              exits 1 when there is any
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
    --check) check=1 ;;
    "") ;;
    *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac
command -v clang-format >/dev/null || { echo "format: clang-format is not installed (tools/install-deps.sh)" >&2; exit 1; }

mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
                                     'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
if [ "$check" -eq 0 ]; then
    clang-format -i --style=file "${files[@]}"
    exit 0
fi
# Each file is laid out and compared on its own, JOBS of them at a time
# (every core when JOBS is not set).
mapfile -t differ < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 16 -P "${JOBS:-$(nproc)}" sh -c \
        'for f do clang-format --style=file "$f" | cmp -s - "$f" || printf "%s\n" "$f"; done' format | sort)
if [ ${#differ[@]} -ne 0 ]; then
    echo "format: these files differ from .clang-format (tools/format.sh rewrites them):" >&2
    printf '  %s\n' "${differ[@]}" >&2
    exit 1
fi
