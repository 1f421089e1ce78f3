"""Runs the examples of README.md on the build and compares what they print
with what the README shows.

- Octave transcripts (```octave blocks with ">> " prompts): each command
  runs in one Octave session, in order; its output (warnings and errors
  included, as Octave prints them) must be the lines that follow it.
- The C program (the ```c block) is compiled against the build's
  libvelkard, and the Python program (the ```python block) run with it;
  each must print the indented block that follows it.

An expected line may end in "% machine-dependent: A to B": the number on
the line printed must then lie in [A, B], and the rest of the line match.
Blank lines are not compared.

usage: check_readme.py README OCTAVE_MEX_DIR LIB_DIR INCLUDE_DIR CC
"""
import os
import re
import subprocess
import sys
import tempfile

RANGE = re.compile(r"^(.*?)\s+% machine-dependent: (\S+) to (\S+)\s*$")
NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def blocks(text):
    """(language, lines, indented lines after the block) of each fenced block."""
    lines = text.split("\n")
    out, i = [], 0
    while i < len(lines):
        m = re.match(r"^```(\w*)\s*$", lines[i])
        if not m:
            i += 1
            continue
        lang, body, i = m.group(1), [], i + 1
        while i < len(lines) and lines[i] != "```":
            body.append(lines[i])
            i += 1
        i += 1
        # The first indented block after it, before the next fence or heading.
        j, after = i, []
        while j < len(lines) and not lines[j].startswith(("```", "#")):
            if lines[j].startswith("    "):
                while j < len(lines) and (lines[j].startswith("    ") or not lines[j].strip()):
                    if lines[j].strip():
                        after.append(lines[j][4:])
                    j += 1
                break
            j += 1
        out.append((lang, body, after))
    return out


def compare(what, want, got):
    """Failures of the printed lines got against the lines want."""
    want = [w.rstrip() for w in want if w.strip()]
    got = [g.rstrip() for g in got if g.strip()]
    failures = []
    if len(want) != len(got):
        return ["%s: %d lines printed, the README shows %d:\n  %s" %
                (what, len(got), len(want), "\n  ".join(got))]
    for w, g in zip(want, got):
        m = RANGE.match(w)
        if not m:
            if w != g:
                failures.append("%s:\n  README:  %s\n  printed: %s" % (what, w, g))
            continue
        shown, lo, hi = m.group(1), float(m.group(2)), float(m.group(3))
        value = NUMBER.findall(g[len(shown.split("=")[0]):]) if "=" in shown else NUMBER.findall(g)
        prefix_ok = g.split("=")[0] == shown.split("=")[0]
        if not (prefix_ok and value and lo <= float(value[0]) <= hi):
            failures.append("%s: %r not in [%g, %g]" % (what, g, lo, hi))
    return failures


def octave_transcript(body, mexdir):
    """Commands and expected outputs of a transcript, and what Octave prints."""
    commands, expected = [], []
    for line in body:
        if line.startswith(">> "):
            commands.append(line[3:])
            expected.append([])
        elif commands:
            expected[-1].append(line)
    script = ["addpath ('%s');" % mexdir, "more off;"]
    for k, cmd in enumerate(commands):
        quoted = cmd.replace("'", "''")
        script.append("printf ('@@ %d\\n');" % k)
        script.append("try, printf ('%%s', evalc ('%s')); catch err, "
                      "printf ('error: %%s\\n', err.message); end" % quoted)
    run = subprocess.run(["octave-cli", "--norc", "--no-history", "--eval", "\n".join(script)],
                         capture_output=True, text=True, timeout=300)
    printed = [[] for _ in commands]
    k = -1
    for line in run.stdout.split("\n"):
        m = re.match(r"^@@ (\d+)$", line)
        if m:
            k = int(m.group(1))
        elif k >= 0:
            printed[k].append(line)
    if run.returncode != 0:
        printed[-1].append("(octave exited with %d: %s)" % (run.returncode, run.stderr.strip()))
    return commands, expected, printed


def main():
    readme, mexdir, libdir, incdir, cc = sys.argv[1:6]
    failures, checked = [], 0
    env = dict(os.environ, LD_LIBRARY_PATH=libdir)
    with open(readme, encoding="utf-8") as f:
        found = blocks(f.read())
    with tempfile.TemporaryDirectory() as tmp:
        for lang, body, after in found:
            if lang == "octave" and any(l.startswith(">> ") for l in body):
                commands, expected, printed = octave_transcript(body, mexdir)
                for cmd, want, got in zip(commands, expected, printed):
                    failures += compare(">> " + cmd, want, got)
                    checked += 1
            elif lang == "c":
                src, exe = os.path.join(tmp, "example.c"), os.path.join(tmp, "example")
                with open(src, "w") as f:
                    f.write("\n".join(body) + "\n")
                subprocess.run([cc, "-std=c99", "-pedantic-errors", "-Wall", "-Werror",
                                "-I" + incdir, src, "-L" + libdir, "-lvelkard",
                                "-Wl,-rpath," + libdir, "-o", exe], check=True)
                run = subprocess.run([exe], capture_output=True, text=True, timeout=60)
                failures += compare("the C example", after, run.stdout.split("\n"))
                checked += 1
            elif lang == "python":
                run = subprocess.run([sys.executable, "-c", "\n".join(body)], env=env,
                                     capture_output=True, text=True, timeout=60)
                failures += compare("the Python example", after,
                                    (run.stdout + run.stderr).split("\n"))
                checked += 1
    for f in failures:
        print(f)
    print("%d examples checked, %d differ from the README" % (checked, len(failures)))
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
