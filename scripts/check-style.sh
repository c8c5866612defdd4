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
# the one list of them (the header filter is made from it); a folder of C++
# sources missing from it fails the check. A tool that is missing or crashes
# fails it too.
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
# Every folder holding C++ sources is listed, so none goes unchecked.
mapfile -t folders < <(grep -v '^#' scripts/style-checked-folders)
git ls-files '*.cpp' '*.h' | cut -d/ -f1 | sort -u >"$scratch/source-folders"
printf '%s\n' "${folders[@]}" | sort -u >"$scratch/listed-folders"
unlisted=$(comm -23 "$scratch/source-folders" "$scratch/listed-folders")
if [[ -n $unlisted ]]; then
    echo "check-style: folders of C++ sources missing from scripts/style-checked-folders: ${unlisted//$'\n'/ }"
    status=1
fi
# The tracked sources the build compiles, each once (a file built into two
# programs appears twice in the database).
python3 -c '
import json, os, sys
root = os.getcwd()
for entry in json.load(open(sys.argv[1])):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    print(os.path.relpath(path, root))
' "$database" | sort -u >"$scratch/compiled"
git ls-files -- "${folders[@]/%//*.cpp}" | sort >"$scratch/tracked"
comm -12 "$scratch/compiled" "$scratch/tracked" >"$scratch/sources"
if [[ ! -s $scratch/sources ]]; then
    echo "check-style: $database names none of the tracked sources" >&2
    exit 2
fi
# Our own headers are the ones in the listed folders of this tree; system
# and library headers are not ours to name. The filter is made here, from
# the one list, rather than kept in .clang-tidy.
root_pattern=${PWD//./[.]}
header_filter="^$root_pattern/($(IFS='|'; echo "${folders[*]}"))/.*[.]h\$"
# One process per file, as many at once as there are cores (gcc-only
# warning options in the database are not clang-tidy's concern). clang-tidy
# exits non-zero on a finding, on a file it cannot compile and when it
# crashes; xargs reports each (127 when clang-tidy is not installed), and any
# of them fails the check. A header's finding is reported by every file that
# includes it, so findings are printed once each.
tidy_status=0
xargs -P "$jobs" -n 1 clang-tidy-14 -p "$build" --quiet --header-filter="$header_filter" \
    --extra-arg=-Wno-unknown-warning-option <"$scratch/sources" >"$scratch/tidy" 2>&1 || tidy_status=$?
grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$scratch/tidy" | sort -u >"$scratch/findings" || true
if ((tidy_status != 0)); then
    if [[ -s $scratch/findings ]]; then
        cat "$scratch/findings"
    else
        # No finding to show: clang-tidy is missing, crashed or could not
        # compile a file; its whole output says which.
        cat "$scratch/tidy"
    fi
    echo "check-style: clang-tidy failed (xargs status $tidy_status)"
    status=1
elif [[ -s $scratch/findings ]]; then
    cat "$scratch/findings"
    status=1
fi
echo "   $(wc -l <"$scratch/sources") files"

echo "== shellcheck"
# Every shell script the repository holds: the *.sh files and the tracked
# files whose first line starts a shell.
{
    git ls-files '*.sh'
    git ls-files -z | while IFS= read -r -d '' file; do
        first=""
        if [[ -f $file ]]; then IFS= read -r first <"$file" || true; fi
        if [[ $first =~ ^\#!.*/(env\ +)?(ba|da)?sh(\ |$) ]]; then echo "$file"; fi
    done
} | sort -u >"$scratch/scripts"
if [[ ! -s $scratch/scripts ]]; then
    echo "check-style: no shell scripts found" >&2
    exit 2
fi
xargs -d '\n' shellcheck <"$scratch/scripts" || status=1
echo "   $(wc -l <"$scratch/scripts") scripts"

echo "== README"
# The README names every script (by its path under scripts/) and every
# folder of C++ sources (by its path with a trailing slash), each at the
# start of a code span (a folder also after a blank, in a command), so it
# keeps up with the tree; each one missing is listed.
missing=()
while IFS= read -r script; do
    grep -qF -- "\`${script#scripts/}" README.md || missing+=("script $script (the scripts table)")
done < <(git ls-files 'scripts/*')
while IFS= read -r folder; do
    grep -qF -e "\`$folder/" -e " $folder/" README.md || missing+=("folder $folder/ (Layout or \"Where things live\")")
done < <(git ls-files '*.cpp' '*.h' | xargs -n 1 dirname | sort -u)
if ((${#missing[@]} > 0)); then
    printf 'README.md does not name %s\n' "${missing[@]}"
    status=1
fi

exit $status
