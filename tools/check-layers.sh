#!/usr/bin/env bash
# Includes go downward only: a file under src/<Layer>/ or tests/<Layer>/ may include
# headers of its own layer and of the layers below it, in the order of the CMake
# libraries. Prints every upward include and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(Platform Debug Search Store Data HotKey Insert UI Panel App)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

bad=0
for layer in "${layers[@]}"; do
  for dir in "src/$layer" "tests/$layer"; do
    [ -d "$dir" ] || continue
    while IFS=: read -r file line text; do
      included=${text#*\"}
      included=${included%%\"*}
      to=${included%%/*}
      [ "$to" != "$included" ] || continue
      [ -n "${rank[$to]+set}" ] || continue
      if [ "${rank[$to]}" -gt "${rank[$layer]}" ]; then
        echo "$file:$line: $layer includes $included, of the higher layer $to" >&2
        bad=1
      fi
    done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" --include='*.h' --include='*.cpp' || true)
  done
done
exit $bad
