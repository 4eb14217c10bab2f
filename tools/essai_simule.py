#!/usr/bin/env python3
"""Runs autonomie against a simulated battery that drains while it runs.

For a machine without a battery (a desktop, a virtual machine). Needs root:
the simulated battery is mounted over /sys/class/power_supply in a private
mount namespace, for the program alone.

    sudo tools/essai_simule.py [--charge 80] [--secondes-par-point 5] [--secteur]
    sudo tools/essai_simule.py --watts 15 [--pas-mwh 10] [--periode 2] -- --precis

The first loses one whole point at a time. The second drains at a known power
with a gauge that moves in steps, as a real one does, so that the precise
measurement (autonomie --precis) can be checked against the true battery life
printed at the end. Arguments after -- go to the program.
"""

import argparse
import os
import sys
import threading

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RACINE, "tests", "support"))  # run by hand, without the tests' PYTHONPATH

from batterie_simulee import BatterieSimulee, TENSION, pourquoi_impossible
from lancement import executer_au_premier_plan


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--charge", type=int, default=80, help="charge at the start, in percent (default 80)")
    parser.add_argument("--secondes-par-point", type=float, default=5.0,
                        help="seconds for the battery to lose one point (default 5)")
    parser.add_argument("--watts", type=float, help="drain at this power instead, with a stepped gauge")
    parser.add_argument("--pas-mwh", type=float, default=10.0,
                        help="with --watts: the gauge's step in mWh (default 10)")
    parser.add_argument("--periode", type=float, default=2.0,
                        help="with --watts: seconds between the gauge's updates (default 2)")
    parser.add_argument("--capacite-wh", type=float, default=50.0,
                        help="with --watts: full capacity in Wh (default 50)")
    parser.add_argument("--unite", choices=["energie", "charge"], default="energie",
                        help="with --watts: the gauge counts energy (uWh) or charge (uAh, read by Wine too)")
    parser.add_argument("--secteur", action="store_true", help="simulate a plugged-in charger")
    parser.add_argument("--programme", default=os.path.join(RACINE, "build", "autonomie"),
                        help="the executable (default build/autonomie)")
    parser.add_argument("arguments", nargs="*", help="the program's own arguments, after --")
    args = parser.parse_args()
    if not 0 <= args.charge <= 100 or args.secondes_par_point <= 0:
        parser.error("the charge is 0 to 100, the seconds per point above 0")
    if args.watts is not None and min(args.watts, args.pas_mwh, args.periode, args.capacite_wh) <= 0:
        parser.error("--watts, --pas-mwh, --periode and --capacite-wh are above 0")
    if not os.access(args.programme, os.X_OK):
        parser.error("%s is not built: run make build first" % args.programme)
    raison = pourquoi_impossible()
    if raison is not None:
        sys.exit("essai_simule: " + raison)

    options = {}
    if args.watts is not None:
        # The micro-units of the gauge: uWh, or uAh at the battery's voltage.
        vers_unite = 1.0 if args.unite == "energie" else 1e6 / TENSION
        options = {"unite": args.unite, "pleine": round(args.capacite_wh * 1e6 * vers_unite)}
    with BatterieSimulee(args.charge, secteur=args.secteur, **options) as batterie:
        fini = threading.Event()
        if args.watts is not None:
            batterie.decharger(args.watts, round(args.pas_mwh * 1e3 * vers_unite), args.periode)
        else:
            def perdre_des_points():
                charge = args.charge
                while charge > 0 and not fini.wait(args.secondes_par_point):
                    charge -= 1
                    batterie.fixer(charge, secteur=args.secteur)

            threading.Thread(target=perdre_des_points, daemon=True).start()
        statut = executer_au_premier_plan(batterie, [args.programme, *args.arguments])
        fini.set()
        if args.watts is not None:
            print("\nessai_simule: %.1f W drained from a %.1f Wh battery: a full battery lasts %.1f minutes"
                  % (args.watts, args.capacite_wh, batterie.autonomie_vraie_min()), file=sys.stderr)
    sys.exit(statut)


if __name__ == "__main__":
    main()
