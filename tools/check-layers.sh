#!/usr/bin/env bash
# Includes go downward only: a file under src/<Layer>/ or tests/<Layer>/ may include
# headers of its own layer and of the layers below it, as src/Layers.txt lists them.
# Every quoted include is resolved as the compiler does (the including file's folder,
# then src/, then tests/), so no spelling slips past; one that names no file of ours
# fails too. Headers of src/ must not include each other in a loop, inside a layer as
# across layers. The libraries the CMake files of the top folder and of src/ build must
# each be in the list, and link only libraries of their own layer and those it may use.
# Prints every fault and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

list=src/Layers.txt
# The program's entry starts the modes or the program: it stands above every layer.
entry=src/App/QuodlinApp.cpp
cmakes="$(find . -maxdepth 1 -name CMakeLists.txt -printf '%P\n'; find src -name CMakeLists.txt)"

find src tests bench tools -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null |
  awk -v list="$list" -v cmakes="$cmakes" -v entry="$entry" '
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
# The deepest layer folder holding the file, so a room wins over its folder.
function layerOf(p,   parts, l, best) {
  if (p == entry) return top
  split(p, parts, "/")
  if (parts[1] != "src" && parts[1] != "tests") return ""
  best = ""
  for (l in rank)
    if (index(p, parts[1] "/" l "/") == 1 && length(l) > length(best)) best = l
  return best
}
# Whether a file of layer from may use layer to.
function mayReach(from, to) {
  if (to == from) return 1
  if (rank[to] > rank[from]) return 0
  return !(from in limited) || ((from, to) in mayUse)
}
function fault(text) { print text > "/dev/stderr"; bad = 1 }
function readList(   line, f, n, i, uses, below, m, j) {
  while ((getline line < list) > 0) {
    sub(/#.*/, "", line)
    n = split(line, f, " ")
    if (n == 0) continue
    rank[f[1]] = ++layers; top = f[1]
    for (i = 2; i <= n && f[i] != "uses"; i++) libLayer[f[i]] = f[1]
    if (i < n) {
      limited[f[1]] = 1
      m = split(f[i + 1], below, ",")
      for (j = 1; j <= m; j++) {
        if (!(below[j] in rank)) fault(list ": " f[1] " uses " below[j] ", which is no layer below it")
        mayUse[f[1], below[j]] = 1
      }
    }
  }
  close(list)
  if (!layers) fault(list ": lists no layer")
}
# What one CMake command says of our libraries: the ones it builds and what they link.
function command(name, args, file,   n, a, i, lib) {
  n = split(args, a, " ")
  lib = a[1]
  if (lib ~ /^\$/ || n == 0) return
  if (name == "add_library" || name == "quodlin_module") {
    built[lib] = file
    if (!(lib in libLayer)) fault(file ": the library " lib " is in no layer of " list)
  }
  if (name == "quodlin_module") i = 3
  else if (name == "target_link_libraries") i = 2
  else return
  for (; i <= n; i++) if (a[i] ~ /^quodlin_/) links[++nlinks] = lib " " a[i] " " file
}
function readCMake(file,   text, line, rest, name, open_, close_) {
  text = ""
  while ((getline line < file) > 0) { sub(/#.*/, "", line); text = text " " line }
  close(file)
  gsub(/[\t\r\n]/, " ", text)
  while (match(text, /(add_library|quodlin_module|target_link_libraries)[ ]*\(/)) {
    name = substr(text, RSTART, RLENGTH); sub(/[ ]*\($/, "", name)
    rest = substr(text, RSTART + RLENGTH)
    close_ = index(rest, ")")
    if (!close_) break
    if (RSTART == 1 || substr(text, RSTART - 1, 1) ~ /[ (]/) command(name, substr(rest, 1, close_ - 1), file)
    text = substr(rest, close_ + 1)
  }
}
function checkLinks(   k, p, from, to) {
  for (k = 1; k <= nlinks; k++) {
    split(links[k], p, " ")
    if (!(p[1] in built)) continue
    if (!(p[2] in libLayer)) { fault(p[3] ": " p[1] " links " p[2] ", which is in no layer of " list); continue }
    from = libLayer[p[1]]; to = libLayer[p[2]]
    if (rank[to] > rank[from])
      fault(p[3] ": " p[1] " (" from ") links " p[2] ", of the higher layer " to)
    else if (!mayReach(from, to))
      fault(p[3] ": " p[1] " (" from ") links " p[2] ", of the layer " to ", which it does not use")
  }
}
function visit(node,   i, next_, j, loop) {
  state[node] = 1; stack[++depth] = node
  for (i = 1; i <= edges[node]; i++) {
    next_ = edge[node, i]
    if (state[next_] == 1) {
      loop = next_
      for (j = depth; j >= 1 && stack[j] != next_; j--) loop = stack[j] " -> " loop
      loop = next_ " -> " loop
      fault("include loop: " loop)
    } else if (!state[next_]) visit(next_)
  }
  depth--; state[node] = 2
}
BEGIN {
  readList()
  n = split(cmakes, files, "\n")
  for (i = 1; i <= n; i++) if (files[i] != "") readCMake(files[i])
  checkLinks()
}
{
  file = $0; sub(/:.*/, "", file)
  line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
  included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
  target = ""
  split(dirname(file) "/" included " src/" included " tests/" included, candidates, " ")
  for (c = 1; c <= 3; c++) if (exists(normal(candidates[c]))) { target = normal(candidates[c]); break }
  if (target == "") {
    fault(file ":" line ": includes " included ", which names no file of ours")
    next
  }
  from = layerOf(file); to = layerOf(target)
  if (from != "" && to != "" && rank[to] > rank[from])
    fault(file ":" line ": " from " includes " target ", of the higher layer " to)
  else if (from != "" && to != "" && !mayReach(from, to))
    fault(file ":" line ": " from " includes " target ", of the layer " to ", which it does not use")
  if (file ~ /^src\/.*\.h$/ && target ~ /^src\/.*\.h$/) {
    edge[file, ++edges[file]] = target; nodes[file] = 1; nodes[target] = 1
  }
}
END {
  for (node in nodes) if (!state[node]) visit(node)
  exit bad
}'
