"""velkard's condition estimates against the condition of T and the error.

For every system of the accuracy report (bench/bench.py), velkard returns
cond1 = ||T|| / (smallest step estimate) and cond2 = ||T|| / (estimate of the
last step). This module sets them beside

- kappa1 = ||T||_1 ||T^-1||_1, the 1-norm condition number of T, which is
  what 1/rcond(T) estimates in MATLAB and Octave (computed by bench.py from
  the inverse, not estimated),
- kappa2 = cond(T), the 2-norm condition number (from the accuracy report),
- the forward error ||x - x*||_2 / ||x*||_2 of velkard's x,

for pmax = 1, 2, 10 and 50 (the solves of each accuracy row), and writes
the table and its summary for bench/results/accuracy.md.
"""

import math

# The warning threshold of the MEX gateway: cond1 >= 1/eps, eps = 2^-52.
WARN = 2.0 ** 52
# (key, pmax) of the solves of every accuracy row.
PMAXES = (("vk1", 1), ("vk2", 2), ("vk10", 10), ("vk50", 50))


# -- report -----------------------------------------------------------------

def g(v, digits=2):
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "NaN"
    if math.isinf(v):
        return "Inf"
    return "%.*g" % (digits, v)


def cell(m):
    """cond1 / cond2 / forward error of one solve."""
    if "cond1" not in m:
        return "**%s**" % m.get("fail", "?")
    err = "**%s**" % m["fail"] if "fail" in m else g(m["err"], 1)
    return "%s / %s / %s" % (g(m["cond1"]), g(m["cond2"]), err)


def warned(m):
    """Whether the MEX file warns velkard:nearlySingular for this solve (the
    inputs of every family are finite)."""
    return "cond1" in m and ("fail" in m or not m["cond1"] < WARN)


def spread(values):
    v = sorted(values)
    if not v:
        return "—"
    return "%s … %s (median %s)" % (g(v[0]), g(v[-1]), g(v[len(v) // 2]))


def summary(rows, eps):
    head = ["pmax", "solves", "cond2 / κ₁", "cond1 / κ₁", "err / (eps·cond1)",
            "err / (eps·κ₁)", "err / (eps·max(cond1, κ₁))",
            "largest err without a warning", "warned", "κ₁ ≥ 1/eps, warned"]
    body = []
    for key, pmax in PMAXES:
        done = [(r, r[key]) for r in rows if key in r and "cond1" in r[key]]
        # Ratios over a nonsingular T and a finite x; where T is numerically
        # singular its condition number is noise.
        ok = [(r, m) for r, m in done if "err" in m and r["kappa1"] < WARN]
        quiet = [m["err"] for _, m in done if not warned(m) and "err" in m]
        singular = [m for r, m in done if not r["kappa1"] < WARN]
        body.append([
            str(pmax), str(len(ok)),
            spread(m["cond2"] / r["kappa1"] for r, m in ok),
            spread(m["cond1"] / r["kappa1"] for r, m in ok),
            spread(m["err"] / (eps * m["cond1"]) for _, m in ok),
            spread(m["err"] / (eps * r["kappa1"]) for r, m in ok),
            spread(m["err"] / (eps * max(m["cond1"], r["kappa1"])) for r, m in ok),
            g(max(quiet)) if quiet else "—",
            "%d of %d" % (sum(1 for _, m in done if warned(m)), len(done)),
            "%d of %d" % (sum(1 for m in singular if warned(m)), len(singular))])
    return head, body


def section(rows, md_table, eps):
    """The markdown of the condition-estimate section; empty for the raw
    results of a run that did not measure them."""
    if not all("kappa1" in r for r in rows):
        return ""
    out = ["## Condition estimates", "",
           "cond1 and cond2 of velkard against κ₁ = ‖T‖₁‖T⁻¹‖₁ (the 1-norm "
           "condition number, which `1/rcond(T)` estimates; computed here from "
           "the inverse), κ₂ = `cond(T)`, and the forward error err = "
           "‖x − x*‖₂/‖x*‖₂ of the same solves, eps = 2⁻⁵² (MATLAB's eps). "
           "pmax = 1, 2 and 10 are the solves of the table above, pmax = 50 one "
           "more solve of each system. Where T is numerically singular "
           "(κ ≳ 1e16) the κ values themselves are rounding noise. κ₂ is not "
           "computed where the cond column above gives κ₁.", "",
           "Summary over every family and n. The ratios range over the solves "
           "(info = 0) that returned a finite x for a T with κ₁ < 1/eps; "
           "\"warned\" counts the solves with info = 0 for which the MEX file "
           "warns velkard:nearlySingular (x not finite, or cond1 ≥ 1/eps), over "
           "all systems and over those whose T is numerically singular; the "
           "largest error without a warning is over all solves with a finite "
           "x.", ""]
    head, body = summary(rows, eps)
    out.append(md_table(head, body))
    out += ["", "Each cell: cond1 / cond2 / err; a failure in bold.", ""]
    head = ["family", "n", "κ₁(T)", "κ₂(T)"] + ["pmax = %d" % p for _, p in PMAXES]
    body = []
    for r in rows:
        kappa2 = g(r["cond"]) if r.get("cond_norm", 2) == 2 else "—"
        body.append([r["family"], str(r["n"]), g(r.get("kappa1")), kappa2]
                    + [cell(r[key]) if key in r else "—" for key, _ in PMAXES])
    out.append(md_table(head, body))
    return "\n".join(out)
