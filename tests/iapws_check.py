#!/usr/bin/python3
"""Cross-check of the water and steam routines against IAPWS-IF97.

Runs quorax-props (path given as the only argument) on a grid of liquid and
vapour states and compares its results with Debian's python3-iapws.  The
simulator uses the 1967 industrial formulation and simple viscosity and
surface-tension correlations; they differ from the IAPWS formulations by
the amounts below, which are the tolerances of this check (a little above
the largest differences found on the grid):

  saturation pressure, 1..373 C                    0.2 %
  liquid density, 1..300 C, up to 100 MPa          0.1 %
  liquid density, 300..350 C, up to 100 MPa        0.3 %
  liquid internal energy, 1..300 C                 1 kJ/kg
  liquid internal energy, 300..350 C               5 kJ/kg
  vapour density, 1..800 C, 1 Pa..10 MPa           0.2 %
  vapour internal energy, same range               0.15 %
  liquid viscosity (IAPWS 2008), 1..350 C          6 %
  vapour viscosity (IAPWS 2008), 25..800 C         8 %
  surface tension (IAPWS 1994), 1..350 C           1.5 %

It also checks the tool itself: the check values of the formulation to
1e-9 (the tool prints thirteen significant digits), and that unknown
commands, malformed numbers and arguments outside a routine's range give a
message on standard error and a nonzero exit status.
"""
import subprocess
import sys

from iapws.iapws97 import _PSat_T, _Region1, _Region2
from iapws._iapws import _Tension, _Viscosity

EXE = sys.argv[1]
failures = []


def run(lines):
    r = subprocess.run([EXE], input="\n".join(lines) + "\n", capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit("quorax-props failed: " + r.stderr)
    out = [list(map(float, l.split())) for l in r.stdout.splitlines()]
    if len(out) != len(lines):
        raise SystemExit("quorax-props printed %d lines for %d evaluations" % (len(out), len(lines)))
    return out


def psat(t):
    return _PSat_T(t + 273.15) * 1e6 if t < 373.946 else float("inf")


def check(name, diffs, tol, unit=""):
    """diffs: list of (difference, description)."""
    worst = max(diffs, key=lambda d: d[0])
    status = "ok" if worst[0] <= tol else "FAILED"
    print("%-34s %4d points  largest difference %.3g%s (tolerance %.3g%s) at %s  %s"
          % (name, len(diffs), worst[0], unit, tol, unit, worst[1], status))
    if worst[0] > tol:
        failures.append(name)


def liquid(t, p):
    r = _Region1(t + 273.15, p / 1e6)
    return 1.0 / r["v"], r["h"] - p / 1e3 * r["v"]  # kg/m3, kJ/kg


def vapour(t, p):
    r = _Region2(t + 273.15, p / 1e6)
    return 1.0 / r["v"], r["h"] - p / 1e3 * r["v"]


# ------------------------------------------------------------- saturation line
ts = [1 + i * 372.0 / 80 for i in range(81)]
q = run(["sat %r" % t for t in ts])
check("saturation pressure", [(abs(v[0] / psat(t) - 1) * 100, "T=%g" % t) for t, v in zip(ts, q)], 0.2, " %")

# ---------------------------------------------------------------------- liquid
pts = [(t, p) for t in [1, 5, 10, 25, 50, 75, 100, 150, 200, 250, 300, 320, 340, 350]
       for p in [1e5, 1e6, 5e6, 1e7, 2e7, 5e7, 1e8] if p > 1.001 * psat(t)]
q = run(["cowat %r %r" % (t, p) for t, p in pts])
for lo, hi, tol_d, tol_u in [(0, 300, 0.1, 1.0), (300, 350, 0.3, 5.0)]:
    sel = [(t, p, v) for (t, p), v in zip(pts, q) if lo < t <= hi]
    dd, du = [], []
    for t, p, v in sel:
        rho, u = liquid(t, p)
        where = "T=%g P=%g" % (t, p)
        dd.append((abs(v[0] / rho - 1) * 100, where))
        du.append((abs(v[1] / 1e3 - u), where))
    check("liquid density %g..%g C" % (max(lo, 1), hi), dd, tol_d, " %")
    check("liquid internal energy %g..%g C" % (max(lo, 1), hi), du, tol_u, " kJ/kg")

# ---------------------------------------------------------------------- vapour
pts = [(t, p) for t in [1, 10, 25, 50, 100, 150, 200, 250, 300, 350, 370, 380, 400, 500, 600, 700, 800]
       for p in [1, 10, 100, 1e3, 1e4, 1e5, 1e6, 5e6, 1e7] if p < 0.98 * psat(t)]
q = run(["supst %r %r" % (t, p) for t, p in pts])
dd, du = [], []
for (t, p), v in zip(pts, q):
    rho, u = vapour(t, p)
    where = "T=%g P=%g" % (t, p)
    dd.append((abs(v[0] / rho - 1) * 100, where))
    du.append((abs(v[1] / 1e3 / u - 1) * 100, where))
check("vapour density", dd, 0.2, " %")
check("vapour internal energy", du, 0.15, " %")

# ------------------------------------------------------------------ viscosities
pts = [(t, p) for t in [1, 5, 10, 20, 40, 60, 80, 100, 150, 200, 250, 300, 350]
       for p in [1e6, 1e7, 5e7] if p > psat(t)]
q = run(["visw %r %r %r" % (t, p, psat(t)) for t, p in pts])
check("liquid viscosity",
      [(abs(v[0] / _Viscosity(liquid(t, p)[0], t + 273.15) - 1) * 100, "T=%g P=%g" % (t, p)) for (t, p), v in zip(pts, q)],
      6.0, " %")

pts = [(t, p) for t in [25, 50, 100, 150, 200, 300, 350, 360, 400, 500, 600, 800]
       for p in [1e2, 1e3, 1e4, 1e5, 1e6, 5e6] if p < 0.95 * psat(t)]
rhos = [vapour(t, p)[0] for t, p in pts]
q = run(["viss %r %r %r" % (t, p, r) for (t, p), r in zip(pts, rhos)])
check("vapour viscosity",
      [(abs(v[0] / _Viscosity(r, t + 273.15) - 1) * 100, "T=%g P=%g" % (t, p)) for (t, p), r, v in zip(pts, rhos, q)],
      8.0, " %")

# -------------------------------------------------------------- surface tension
ts = [1, 10, 25, 50, 100, 150, 200, 250, 300, 330, 350]
q = run(["sigma %r" % t for t in ts])
check("surface tension", [(abs(v[0] / _Tension(t + 273.15) - 1) * 100, "T=%g" % t) for t, v in zip(ts, q)], 1.5, " %")

# ------------------------------------------------ check values of the formulation
ref = [
    ("sat 1", [6.5661912769e+02]), ("sat 100", [1.0132526197e+05]), ("sat 374", [2.2080522796e+07]),
    ("cowat 25 1.0e5", [9.9715969669e+02, 1.0475610355e+05]),
    ("cowat 300 2.0e7", [7.3496675545e+02, 1.3070513857e+06]),
    ("supst 100 5.0", [2.9033926116e-05, 2.5165346505e+06]),
    ("supst 400 1.0e7", [3.7867084093e+01, 2.8358443764e+06]),
]
q = run([c for c, _ in ref])
check("check values through the tool",
      [(abs(g / w - 1), c) for (c, want), got in zip(ref, q) for g, w in zip(got, want)], 1e-9)

# ------------------------------------------------------------------ tool errors
for args, what in [(["steam", "100"], "unknown command"), (["sat", "1x"], "malformed number"),
                   (["sat", "0.5"], "temperature out of range"), (["cowat", "25"], "missing argument"),
                   (["relp", "3.5", "0.2"], "malformed type"), (["sat", "0x10"], "hexadecimal number"),
                   (["sat", "nan"], "not a number"), (["cowat", "25", "inf"], "infinite pressure"),
                   (["supst", "100", "0"], "zero pressure"), (["visco", "20", "1e5", "2", "0.01"], "air fraction 2"),
                   (["viss", "100", "1e5", "-1"], "negative vapour density"), (["relp", "3", "1.5"], "saturation 1.5"),
                   (["sigma", "-300"], "below absolute zero"), (["cowat", "-300", "1e5"], "liquid below absolute zero"),
                   (["pcap", "1", "0.5", "-273.15"], "capillary T at absolute zero")]:
    r = subprocess.run([EXE] + args, capture_output=True, text=True)
    ok = r.returncode != 0 and "quorax-props:" in r.stderr and r.stdout == ""
    print("%-34s %s" % ("error: " + what, "ok" if ok else "FAILED"))
    if not ok:
        failures.append(what)
r = subprocess.run([EXE], input="sat 100\nsat abc\ncowat 25 1.0+5\n", capture_output=True, text=True)
ok = r.returncode != 0 and len(r.stdout.splitlines()) == 2 and "line 2:" in r.stderr
print("%-34s %s" % ("error in a line of standard input", "ok" if ok else "FAILED"))
if not ok:
    failures.append("standard input")

with open("/dev/full", "w") as full:
    r = subprocess.run([EXE, "sat", "100"], stdout=full, stderr=subprocess.PIPE, text=True)
ok = r.returncode != 0 and "cannot write standard output" in r.stderr
print("%-34s %s" % ("error: output that cannot be written", "ok" if ok else "FAILED"))
if not ok:
    failures.append("write error")

if failures:
    print("FAILED: " + ", ".join(failures))
    sys.exit(1)
print("all checks passed")
