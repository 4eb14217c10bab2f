"""Runs bench_charge with a simulated battery under it.

    python3 bench/lanceur.py PATH/bench_charge PATH/autonomie

As root, the benchmark and the programs it starts see, in place of
/sys/class/power_supply, a 50 Wh battery at 60 % draining at 15 W whose gauge
moves in 10 mWh steps each second; it is told the true full-battery life.
Elsewhere it runs without the program, and says why.
"""

import os
import subprocess
import sys

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The simulated battery and the runs in its namespace are the tests' own.
sys.path.insert(0, os.path.join(RACINE, "tests", "support"))

from batterie_simulee import BatterieSimulee, pourquoi_impossible
from lancement import executer_au_premier_plan

WATTS = 15
PAS = 10_000  # uWh
PERIODE = 1  # s between the gauge's updates, so that a 10 s run sees several


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: lanceur.py PATH/bench_charge PATH/autonomie")
    bench, programme = (os.path.abspath(chemin) for chemin in sys.argv[1:])
    # The gauge model of the same build as the benchmark, not of build/.
    modele = os.path.join(os.path.dirname(os.path.dirname(bench)), "libjauge_simulee_c.so")
    if "AUTONOMIE_JAUGE_SIMULEE" not in os.environ and os.path.exists(modele):
        os.environ["AUTONOMIE_JAUGE_SIMULEE"] = modele
    raison = pourquoi_impossible()
    if raison is None and not os.access(programme, os.X_OK):
        raison = "%s is not built" % programme
    if raison is not None:
        sys.exit(subprocess.call([bench, "--sans-programme", raison]))
    with BatterieSimulee(60, unite="energie", pleine=50_000_000) as batterie:
        batterie.decharger(WATTS, PAS, PERIODE)
        sys.exit(executer_au_premier_plan(
            batterie, [bench, "--programme", programme, "--autonomie-vraie", "%.3f" % batterie.autonomie_vraie_min()]))


if __name__ == "__main__":
    main()
