#!/usr/bin/env bash
# Includes go downward only: a file under src/<Layer>/ or tests/<Layer>/ may include
# headers of its own layer and of the layers below it, in the order of the CMake
# libraries. Every quoted include is resolved as the compiler does (the including
# file's folder, then src/, then tests/), so no spelling slips past; one that names
# no file of ours fails too. Headers of src/ must not include each other in a loop,
# inside a layer as across layers. Prints every fault and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(Platform Debug Search Store Data Desktop HotKey Insert UI/Kit UI/Windows UI/Mine UI/Model UI/Tour UI/Picker Panel App Modes)
# A layer that links fewer than every layer below it names the ones it uses.
core=Platform,Debug,Search,Store,Data,Desktop,HotKey,Insert
uses=(Desktop:Platform UI/Kit:Platform UI/Windows:$core,UI/Kit UI/Mine:$core,UI/Kit UI/Model:$core
  UI/Tour:$core,UI/Kit,UI/Windows,UI/Model UI/Picker:$core,UI/Kit,UI/Windows,UI/Model,UI/Tour)
# Rooms inside a layer's folder that are layers of their own.
rooms=(App/Modes=Modes UI/Kit=UI/Kit UI/Windows=UI/Windows UI/Mine=UI/Mine UI/Model=UI/Model UI/Tour=UI/Tour
  UI/Picker=UI/Picker)
# The program's entry starts the modes or the program: it stands above every layer.
entry=src/App/QuodlinApp.cpp
# Written by the build, not kept in the tree.
generated=(InfoData.h)

find src tests bench tools -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk -v layers="${layers[*]}" -v uses="${uses[*]}" -v rooms="${rooms[*]}" -v entry="$entry" -v generated="${generated[*]}" '
function dirname(p) { return p ~ /\// ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "." }
function normal(p,   n, i, parts, out, k) {
  n = split(p, parts, "/"); k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == "..") { if (k > 0) k--; continue }
    out[++k] = parts[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
function exists(p,   line) {
  if (p in seen) return seen[p]
  seen[p] = (getline line < p) >= 0
  close(p)
  return seen[p]
}
function layerOf(p,   parts, r) {
  if (p == entry) return top
  split(p, parts, "/")
  if (parts[1] == "src" || parts[1] == "tests")
    for (r in room) if (index(p, parts[1] "/" r "/") == 1) return room[r]
  if ((parts[1] == "src" || parts[1] == "tests") && (parts[2] in rank)) return parts[2]
  return ""
}
function visit(node,   i, next_, j, loop) {
  state[node] = 1; stack[++depth] = node
  for (i = 1; i <= edges[node]; i++) {
    next_ = edge[node, i]
    if (state[next_] == 1) {
      loop = next_
      for (j = depth; j >= 1 && stack[j] != next_; j--) loop = stack[j] " -> " loop
      loop = next_ " -> " loop
      print "include loop: " loop > "/dev/stderr"; bad = 1
    } else if (!state[next_]) visit(next_)
  }
  depth--; state[node] = 2
}
BEGIN {
  n = split(layers, names, " ")
  for (i = 1; i <= n; i++) rank[names[i]] = i
  top = names[n]
  m = split(rooms, pairs, " ")
  for (i = 1; i <= m; i++) { split(pairs[i], pair, "="); room[pair[1]] = pair[2] }
  n = split(uses, lists, " ")
  for (i = 1; i <= n; i++) {
    split(lists[i], pair, ":"); m = split(pair[2], below, ",")
    limited[pair[1]] = 1
    for (j = 1; j <= m; j++) mayUse[pair[1], below[j]] = 1
  }
  split(generated, gen, " ")
  for (i in gen) isGenerated[gen[i]] = 1
}
{
  file = $0; sub(/:.*/, "", file)
  line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
  included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
  target = ""
  split(dirname(file) "/" included " src/" included " tests/" included, candidates, " ")
  for (c = 1; c <= 3; c++) if (exists(normal(candidates[c]))) { target = normal(candidates[c]); break }
  if (target == "") {
    if (!(included in isGenerated)) { print file ":" line ": includes " included ", which names no file of ours" > "/dev/stderr"; bad = 1 }
    next
  }
  from = layerOf(file); to = layerOf(target)
  if (from != "" && to != "" && rank[to] > rank[from]) {
    print file ":" line ": " from " includes " target ", of the higher layer " to > "/dev/stderr"; bad = 1
  } else if (from != "" && to != "" && to != from && (from in limited) && !((from, to) in mayUse)) {
    print file ":" line ": " from " includes " target ", of the layer " to ", which it does not use" > "/dev/stderr"; bad = 1
  }
  if (file ~ /^src\/.*\.h$/ && target ~ /^src\/.*\.h$/) {
    edge[file, ++edges[file]] = target; nodes[file] = 1; nodes[target] = 1
  }
}
END {
  for (node in nodes) if (!state[node]) visit(node)
  exit bad
}'
