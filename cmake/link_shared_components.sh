#!/bin/bash
# Link step of a test program in the sanitizer test build:
#   link_shared_components.sh ARCHIVES_LIST SHARED_LIBRARY LINK COMMAND...
# runs the link command with every archive that ARCHIVES_LIST names (one path
# a line, the components' archives) taken out, and the shared library made of
# them put where the first of them stood, with its folder on the program's
# run path. A program that links no component links as it was.
set -euo pipefail
list=$1
shared=$2
shift 2
# Paths compare resolved (the build folder may be reached through a link).
cwd=$(pwd -P)
declare -A component
while IFS= read -r path; do
  [[ -n $path ]] && component[$path]=1
done < <(grep -v '^$' "$list" | xargs -d '\n' realpath -m --)
args=()
placed=0
for arg in "$@"; do
  if [[ $arg == *.a ]]; then
    path=$arg
    [[ $path == /* ]] || path=$cwd/$path
    if [[ -n ${component[$path]:-} ]]; then
      if (( !placed )); then
        args+=("$shared" "-Wl,-rpath,${shared%/*}")
        placed=1
      fi
      continue
    fi
  fi
  args+=("$arg")
done
exec "${args[@]}"
