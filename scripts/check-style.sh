#!/usr/bin/env bash
# Checks what the README's "Code style" asks and the compiler does not:
# the formatting of every C++ source (clang-format), the naming dialect and
# when an if may go without braces (clang-tidy, .clang-tidy) over every
# source file the build compiles, and the shell scripts (shellcheck). Any
# finding fails it; each finding is printed.
#
#   scripts/check-style.sh [BUILD]   build/ by default; it needs the build's
#                                    compile_commands.json (CMake writes it)
#
# clang-tidy looks at the folders listed in scripts/style-checked-folders,
# the ones already written in the dialect; a folder joins the list once it
# passes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
database=$build/compile_commands.json
if [[ ! -f $database ]]; then
    echo "check-style: no $database; configure the build first" >&2
    exit 2
fi
jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

echo "== clang-format"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run --Werror >"$scratch/format" 2>&1 ||
    { cat "$scratch/format"; status=1; }

echo "== clang-tidy ($database)"
# The tracked sources the build compiles, each once (a file built into two
# programs appears twice in the database).
python3 -c '
import json, os, sys
root = os.getcwd()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    print(os.path.relpath(path, root))
' "$database" | sort -u >"$scratch/compiled"
mapfile -t folders < <(grep -v '^#' scripts/style-checked-folders)
git ls-files -- "${folders[@]/%//*.cpp}" | sort >"$scratch/tracked"
comm -12 "$scratch/compiled" "$scratch/tracked" >"$scratch/sources"
if [[ ! -s $scratch/sources ]]; then
    echo "check-style: $database names none of the tracked sources" >&2
    exit 2
fi
# One process per file, as many at once as there are cores (gcc-only
# warning options in the database are not clang-tidy's concern); a header's
# finding is reported by every file that includes it, so findings are
# printed once each.
# Findings count only inside the listed folders: a header of a folder not
# yet converted, included from a listed one, waits for its own folder.
xargs -P "$jobs" -n 1 clang-tidy-14 -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option <"$scratch/sources" >"$scratch/tidy" 2>&1 || true
prefixes=$(printf "$PWD/%s/\n" "${folders[@]}" | sed 's#[.]#[.]#g; s#^#^#' | paste -sd'|')
grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$scratch/tidy" | grep -E "$prefixes" | sort -u >"$scratch/findings" || true
if [[ -s $scratch/findings ]]; then
    cat "$scratch/findings"
    status=1
elif grep -qE '^Error while processing' "$scratch/tidy"; then
    # clang-tidy itself failed: a file it could not compile, say.
    cat "$scratch/tidy"
    status=1
fi
echo "   $(wc -l <"$scratch/sources") files"

echo "== shellcheck"
shopt -s globstar nullglob
shellcheck scripts/*.sh bench/**/*.sh || status=1

exit $status
