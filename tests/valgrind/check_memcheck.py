#!/usr/bin/env python3
"""Reads a valgrind memcheck XML report and fails when an error involves
velkard's code.

    check_memcheck.py REPORT.xml [MARKER ...]

A frame is velkard's when it belongs to an object whose path ends in one of
the markers (default: velkard.mex) or to a source file under this
repository's kernels/, symmetric/, general/ or gateway/ folders. A memory
error (invalid read or write, invalid free, use of an uninitialised value,
overlapping copy, bad system call argument) counts when any frame of its
stacks is velkard's. A definite leak counts when velkard's code asked for
the block: the first frame above the allocators (malloc, calloc, operator
new, mxCalloc, mxMalloc and the host's helpers behind them) is velkard's;
a block that Octave allocates for its own bookkeeping inside an mx function
that velkard called is Octave's. Other leak kinds do not count. Errors
elsewhere (Octave's own) are counted and summarised, not failed. Exit status: 0 clean,
1 errors in velkard's code, 2 an unreadable or incomplete report.
"""
import os
import sys
import xml.etree.ElementTree as ET

LEAK_KINDS_IGNORED = {"Leak_PossiblyLost", "Leak_IndirectlyLost", "Leak_StillReachable"}
SOURCE_DIRS = ("kernels", "symmetric", "general", "gateway")


def ours(frame, markers, root):
    obj = frame.findtext("obj") or ""
    if any(obj.endswith(m) for m in markers):
        return True
    directory = frame.findtext("dir") or ""
    if directory and root:
        rel = os.path.relpath(os.path.realpath(directory), root)
        if rel.split(os.sep)[0] in SOURCE_DIRS:
            return True
    return False


def allocator(frame):
    fn = frame.findtext("fn") or ""
    obj = os.path.basename(frame.findtext("obj") or "")
    return obj.startswith("vgpreload") or "alloc" in fn or "operator new" in fn


def counts(error, markers, root):
    frames = list(error.iter("frame"))
    if (error.findtext("kind") or "").startswith("Leak_"):
        stack = error.find("stack")
        frames = list(stack.iter("frame")) if stack is not None else []
        while frames and allocator(frames[0]):
            frames.pop(0)
        return bool(frames) and ours(frames[0], markers, root)
    return any(ours(f, markers, root) for f in frames)


def describe(error):
    kind = error.findtext("kind")
    what = error.findtext("what") or error.findtext("xwhat/text") or ""
    lines = [f"{kind}: {what}"]
    for frame in error.iter("frame"):
        fn = frame.findtext("fn") or "???"
        where = frame.findtext("file")
        line = frame.findtext("line")
        obj = frame.findtext("obj") or ""
        loc = f"{where}:{line}" if where else os.path.basename(obj)
        lines.append(f"    {fn} ({loc})")
    return "\n".join(lines[:25])


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    report = sys.argv[1]
    markers = sys.argv[2:] or ["velkard.mex"]
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
    try:
        tree = ET.parse(report)
    except (OSError, ET.ParseError) as e:
        print(f"memcheck report {report} unreadable: {e}")
        return 2
    doc = tree.getroot()
    if doc.find("status[state='FINISHED']") is None and not any(
            s.findtext("state") == "FINISHED" for s in doc.iter("status")):
        print(f"memcheck report {report} is incomplete: the program did not finish")
        return 2
    ours_found, others = [], {}
    for error in doc.iter("error"):
        kind = error.findtext("kind") or "?"
        if kind in LEAK_KINDS_IGNORED:
            continue
        if counts(error, markers, root):
            ours_found.append(error)
        else:
            others[kind] = others.get(kind, 0) + 1
    elsewhere = ", ".join(f"{n} {k}" for k, n in sorted(others.items())) or "none"
    print(f"memcheck: {len(ours_found)} errors in velkard's code; elsewhere: {elsewhere}")
    for error in ours_found:
        print(describe(error))
    return 1 if ours_found else 0


if __name__ == "__main__":
    sys.exit(main())
