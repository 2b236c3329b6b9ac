#!/usr/bin/python3
"""Fails when source files include each other in a cycle, or when a file
of the two bottom layers includes upward.

Reads the #include "..." lines of every .h and .cpp file below the source
tree (build directories excluded), resolves each name against the
including file's folder, the top of the tree, tests/ and tests/fixtures/
(the include directories of the build), and reports every
cycle it finds, one line per cycle, with exit status 1.  It also reports
every include of the record layer (recordio/) outside itself and of the
state (state/) outside itself and the record layer.  Exit status 0 when
neither is found.

    /usr/bin/python3 scripts/check_includes.py [SOURCE_DIR]
    /usr/bin/python3 scripts/check_includes.py --self-test
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# folder -> the folders its files may include
LAYERS = {"recordio": {"recordio"}, "state": {"state", "recordio"}}
SKIP_DIRS = {".git", "runs"}


def source_files(top):
    for root, dirs, files in os.walk(top):
        rel = os.path.relpath(root, top)
        dirs[:] = sorted(d for d in dirs
                         if d not in SKIP_DIRS and not (rel == "." and d.startswith("build")))
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                yield os.path.normpath(os.path.join(rel, f))


def resolve(top, including, name):
    for base in (os.path.dirname(including), "", "tests", "tests/fixtures"):
        cand = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(top, cand)):
            return cand
    return None


def include_graph(top):
    graph = {}
    for f in source_files(top):
        targets = []
        with open(os.path.join(top, f), encoding="utf-8", errors="replace") as fh:
            for line in fh:
                m = INCLUDE.match(line)
                if m:
                    t = resolve(top, f, m.group(1))
                    if t is not None:
                        targets.append(t)
        graph[f] = targets
    return graph


def cycles(graph):
    """The strongly connected components that form a cycle (Tarjan), each
    with one cycle through it as an example."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def component(v):
        # iterative depth-first search
        work = [(v, iter(graph.get(v, ())))]
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        while work:
            node, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter[0]
                    counter[0] += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(graph.get(w, ()))))
                    advanced = True
                    break
                if w in on_stack:
                    low[node] = min(low[node], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                if len(comp) > 1 or node in graph.get(node, ()):
                    found.append(sorted(comp))

    for v in sorted(graph):
        if v not in index:
            component(v)
    return [(comp, example_cycle(graph, comp)) for comp in found]


def folder(path):
    parts = path.split(os.sep)
    return parts[0] if len(parts) > 1 else ""


def layer_violations(graph):
    found = []
    for f in sorted(graph):
        allowed = LAYERS.get(folder(f))
        if allowed is None:
            continue
        for t in graph[f]:
            if folder(t) not in allowed:
                found.append((f, t))
    return found


def example_cycle(graph, comp):
    """A path from the first file of the component back to itself."""
    members = set(comp)
    start = comp[0]
    prev = {start: None}
    queue = [start]
    while queue:
        v = queue.pop(0)
        for w in graph.get(v, ()):
            if w == start:
                path = [v]
                while prev[path[-1]] is not None:
                    path.append(prev[path[-1]])
                return list(reversed(path)) + [start]
            if w in members and w not in prev:
                prev[w] = v
                queue.append(w)
    return comp


def self_test():
    """Runs the check on small trees with and without a cycle."""
    import tempfile
    trees = [
        ("no cycle", {"a/x.h": '#include "a/y.h"\n', "a/y.h": "", "a/x.cpp": '#include "a/x.h"\n#include "y.h"\n'}, 0),
        ("two headers", {"a/x.h": '#include "b/y.h"\n', "b/y.h": '  #  include "a/x.h"\n'}, 1),
        ("three files, relative name", {"a/x.h": '#include "y.h"\n', "a/y.h": '#include "c/z.h"\n', "c/z.h": '#include "a/x.h"\n'}, 1),
        ("a file including itself", {"s/t.h": '#include "s/t.h"\n'}, 1),
        ("build directories are not read", {"build-x/p.h": '#include "build-x/q.h"\n', "build-x/q.h": '#include "build-x/p.h"\n'}, 0),
        ("record layer including the state", {"recordio/r.h": '#include "state/a.h"\n', "state/a.h": ""}, 1),
        ("state including the record layer", {"state/a.h": '#include "recordio/r.h"\n', "recordio/r.h": ""}, 0),
        ("state including an upper folder", {"state/a.h": '#include "qxf/f.h"\n', "qxf/f.h": ""}, 1),
    ]
    ok = True
    for what, files, want in trees:
        with tempfile.TemporaryDirectory() as top:
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
                with open(os.path.join(top, name), "w") as fh:
                    fh.write(text)
            graph = include_graph(top)
            got = 1 if cycles(graph) or layer_violations(graph) else 0
            if got != want:
                print("self-test failed: %s: cycle found = %d, expected %d" % (what, got, want))
                ok = False
    print("self-test passed" if ok else "self-test FAILED")
    return 0 if ok else 1


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        return self_test()
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    graph = include_graph(top)
    found = cycles(graph)
    for comp, path in found:
        print("include cycle: " + " -> ".join(path) + "  (files in the cycle: " + ", ".join(comp) + ")")
    upward = layer_violations(graph)
    for f, t in upward:
        print("upward include: %s includes %s" % (f, t))
    if found or upward:
        return 1
    print("no include cycles and no upward includes among %d files" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main())
