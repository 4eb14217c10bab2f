"""A simulated laptop battery for driving the real executable.

The program always reads /sys/class/power_supply. Here a private mount
namespace (root only) gets a temporary tree bind-mounted over that
directory, so the program reads the tree while the caller changes it, the
way the kernel's files change as a battery drains or a charger is plugged.

The black-box tests, tools/essai_simule.py and the benchmark all use this
one module, mostly through lancement.py beside it, which runs the program
inside the namespace; the tests find both through PYTHONPATH, the other two
add this directory to their path themselves.

Wine 8 reads only BAT0's type, status, charge_now, charge_full and
voltage_now, and AC/online, and ignores a battery without status: a battery
counted in energy (energy_* files) is seen by Linux programs only.
"""

import ctypes
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

POWER_SUPPLY = "/sys/class/power_supply"

# Full charge in uAh, and the battery's voltage in uV. Linux prefers
# capacity; every file is written together so that all read the same level.
CHARGE_PLEINE = 4_000_000
ENERGIE_PLEINE = 50_000_000  # uWh
TENSION = 11_400_000
COURANT = 1_500_000  # uA, what the firmware reports when nothing drains

# File prefix and default full capacity for each unit.
UNITES = {"charge": ("charge", CHARGE_PLEINE), "energie": ("energy", ENERGIE_PLEINE)}


# The gauge's faults, in the order of the model's Defaut (tests/support/jauge_simulee.h).
DEFAUTS = ["aucun", "pourcentage", "tensionBruitee", "recalibrage", "irreguliere", "lectureRatee",
           "tensionQuiBaisse", "deuxBatteries", "recalibrageBas", "changeDeRegime", "rafale", "controleur", "alternance",
           "publicationTardive", "veille", "jaugeFigee", "pourcentageSeul"]


class _Modele(ctypes.Structure):
    _fields_ = [("pleine", ctypes.c_double), ("depart", ctypes.c_double), ("parSeconde", ctypes.c_double),
                ("pas", ctypes.c_double), ("periode", ctypes.c_double), ("phase", ctypes.c_double),
                ("tension", ctypes.c_double), ("enCharge", ctypes.c_int), ("defaut", ctypes.c_int),
                ("graine", ctypes.c_ulonglong)]


class _Affichage(ctypes.Structure):
    _fields_ = [("lisible", ctypes.c_int), ("compteur", ctypes.c_double), ("pleine", ctypes.c_double),
                ("tension", ctypes.c_double), ("secondePleine", ctypes.c_double)]


_BIBLIOTHEQUE = []


def _modele_c():
    """The gauge model the unit tests and the benchmark use, built as a
    shared library: $AUTONOMIE_JAUGE_SIMULEE, or build/ of this checkout."""
    if not _BIBLIOTHEQUE:
        racine = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        chemin = os.environ.get("AUTONOMIE_JAUGE_SIMULEE") or os.path.join(racine, "build", "libjauge_simulee_c.so")
        if not os.path.exists(chemin):
            raise RuntimeError("%s is not built: the gauge model comes from it (make build)" % chemin)
        bibliotheque = ctypes.CDLL(chemin)
        bibliotheque.jauge_simulee_afficher.argtypes = [ctypes.POINTER(_Modele), ctypes.c_double,
                                                        ctypes.POINTER(_Affichage)]
        bibliotheque.jauge_simulee_afficher.restype = None
        _BIBLIOTHEQUE.append(bibliotheque)
    return _BIBLIOTHEQUE[0]


def _ecrire(chemin, contenu):
    """Writes a file whole, so that a reader never sees it half written."""
    provisoire = chemin + ".nouveau"
    with open(provisoire, "w", encoding="ascii") as f:
        f.write(contenu)
    os.replace(provisoire, chemin)


class BatterieSimulee:
    """A power-supply tree with one battery BAT0 and one mains adapter AC.

    unite: "charge" (charge_* files, uAh) or "energie" (energy_* files, uWh);
    pleine, origine: full and design capacity in that unit's micro-units;
    tension: uV, None for no voltage file; cycles: cycle_count; statut: the
    status text in place of Charging/Discharging.
    """

    def __init__(self, pourcentage=80, secteur=False, batterie=True, *, unite="charge", tension=TENSION,
                 pleine=None, origine=None, cycles=None, statut=None):
        if unite not in UNITES:
            raise ValueError("unite is charge or energie, not %r" % unite)
        self.unite = unite
        self.tension = tension
        self.pleine = UNITES[unite][1] if pleine is None else pleine
        self.origine = origine
        self.cycles = cycles
        self.statut = statut
        self.secteur = secteur
        self._verrou = threading.Lock()
        self._arret = threading.Event()
        self._fil = None
        self._watts = None
        # The true level: niveau at the monotonic instant depuis, falling at
        # _parSeconde units per second while a drain runs.
        self._niveau = 0
        self._depuis = time.monotonic()
        self._parSeconde = 0.0
        self.debut_decharge = None  # time.monotonic() when decharger began
        self._pleine_vide = 0  # an empty second battery's full capacity, when the model adds one
        self._defaut = "aucun"  # the model's fault, once a drain runs
        self.pleine_seule = False  # pourcentageSeul keeps the full capacity
        self.dossier = tempfile.mkdtemp(prefix="power_supply-")
        os.chmod(self.dossier, 0o755)
        self.fixer(pourcentage, secteur=secteur, batterie=batterie)

    def _prefixe(self):
        return UNITES[self.unite][0]

    def _ecrire_jauge(self, niveau, pourcentage, secteur, tension=None, lisible=True):
        """The gauge's files for a level in the unit's micro-units; a read
        that must fail finds no counter file."""
        bat0 = os.path.join(self.dossier, "BAT0")
        tension = self.tension if tension is None else tension
        if self._watts is None:
            courant = COURANT
        elif self.unite == "charge":
            courant = round(self._watts * 1e12 / tension)
        else:
            courant = None
        attributs = {
            "type": "Battery",
            "present": "1",
            "status": self.statut or ("Charging" if secteur else "Discharging"),
            "capacity": str(pourcentage),
            self._prefixe() + "_full": str(self.pleine),
            self._prefixe() + "_now": str(niveau),
        }
        if self.origine is not None:
            attributs[self._prefixe() + "_full_design"] = str(self.origine)
        if tension is not None:
            attributs["voltage_now"] = str(round(tension))
        if self.unite == "charge":
            attributs["current_now"] = str(courant)
        else:
            watts = COURANT * TENSION / 1e12 if self._watts is None else self._watts
            attributs["power_now"] = str(round(watts * 1e6))
        if self.cycles is not None:
            attributs["cycle_count"] = str(self.cycles)
        if self._defaut == "pourcentageSeul":
            # The percent alone: no counter, no voltage nor current; the full
            # capacity only where pleine_seule keeps it.
            gardes = ("type", "present", "status", "capacity") + ((self._prefixe() + "_full",) if self.pleine_seule else ())
            for nom in [n for n in attributs if n not in gardes]:
                del attributs[nom]
                if os.path.exists(os.path.join(bat0, nom)):
                    os.remove(os.path.join(bat0, nom))
        for nom, valeur in attributs.items():
            chemin = os.path.join(bat0, nom)
            if nom == self._prefixe() + "_now" and not lisible:
                if os.path.exists(chemin):
                    os.remove(chemin)
            else:
                _ecrire(chemin, valeur + "\n")

    def fixer(self, pourcentage, secteur=False, batterie=True):
        """Sets the charge (in percent) and the mains state; batterie=False
        takes the battery out. A drain under way goes on from this level."""
        bat0 = os.path.join(self.dossier, "BAT0")
        with self._verrou:
            self.secteur = secteur
            self._niveau = self.pleine * pourcentage // 100
            self._depuis = time.monotonic()
            if not batterie:
                shutil.rmtree(bat0, ignore_errors=True)
            else:
                os.makedirs(bat0, exist_ok=True)
                self._ecrire_jauge(self._niveau, pourcentage, secteur)
            ac = os.path.join(self.dossier, "AC")
            os.makedirs(ac, exist_ok=True)
            _ecrire(os.path.join(ac, "type"), "Mains\n")
            _ecrire(os.path.join(ac, "online"), "1\n" if secteur else "0\n")

    def niveau_vrai(self, instant=None):
        """The true level now (or at a time.monotonic() instant), in the
        unit's micro-units, not rounded to the gauge's step."""
        with self._verrou:
            return self._niveau_a(time.monotonic() if instant is None else instant)

    def decharger(self, watts, pas, periode, defaut="aucun"):
        """Drains at watts from now on, in a thread of its own, the gauge
        showing what the shared model of a gauge shows: every periode
        seconds, the first at a random phase, the true level rounded down to
        a multiple of pas (micro-units) and capacity its percent, rounded down
        as the kernel's ACPI driver does; with one of the DEFAUTS of real
        gauges."""
        if watts <= 0 or pas <= 0 or periode <= 0:
            raise ValueError("watts, pas and periode are above 0")
        if self.unite == "charge" and not self.tension:
            raise ValueError("a battery counted in charge needs a voltage to drain at a power")
        self.arreter()
        maintenant = time.monotonic()
        with self._verrou:
            self._niveau = self._niveau_a(maintenant)
            self._depuis = maintenant
            self._watts = watts
            # uWh per second, or uAh per second at the battery's voltage.
            self._parSeconde = watts * 1e6 / 3600 if self.unite == "energie" else watts * 1e12 / self.tension / 3600
            self._debit = self._parSeconde  # kept once the drain stops, for the true life
            self.debut_decharge = maintenant
            self._defaut = defaut
            if defaut == "pourcentageSeul" and os.path.isdir(os.path.join(self.dossier, "BAT0")):
                pourcentage = 100 * round(self._niveau) // self.pleine
                self._ecrire_jauge(round(self._niveau), pourcentage, self.secteur)
            modele = _Modele(self.pleine, self._niveau, self._parSeconde, pas, periode, random.uniform(0, periode),
                             self.tension or TENSION, 1 if self.unite == "charge" else 0, DEFAUTS.index(defaut),
                             random.getrandbits(64))
        # A second battery is there before anyone reads the tree.
        affichage = _Affichage()
        _modele_c().jauge_simulee_afficher(ctypes.byref(modele), 0.0, ctypes.byref(affichage))
        if affichage.secondePleine > 0:
            self._ajouter_vide(round(affichage.secondePleine))
        self._arret.clear()
        self._fil = threading.Thread(target=self._vider, args=(maintenant, modele), daemon=True)
        self._fil.start()

    def _niveau_a(self, instant):
        return max(0.0, self._niveau - self._parSeconde * (instant - self._depuis))

    def _vider(self, debut, modele):
        """Shows what the model shows, often enough that every reading of the
        program sees its own value of a voltage that moves at each."""
        bibliotheque = _modele_c()
        affichage = _Affichage()
        dernier = None
        while not self._arret.wait(0.05):
            bibliotheque.jauge_simulee_afficher(ctypes.byref(modele), time.monotonic() - debut,
                                                ctypes.byref(affichage))
            niveau = max(0, round(affichage.compteur))
            etat = (niveau, affichage.lisible, round(affichage.tension))
            with self._verrou:
                if etat != dernier and os.path.isdir(os.path.join(self.dossier, "BAT0")):
                    self._ecrire_jauge(niveau, 100 * niveau // self.pleine, self.secteur, affichage.tension,
                                       affichage.lisible != 0)
                    dernier = etat

    def _ajouter_vide(self, pleine):
        """A second battery beside BAT0, empty."""
        bat1 = os.path.join(self.dossier, "BAT1")
        os.makedirs(bat1, exist_ok=True)
        for nom, valeur in (("type", "Battery"), ("present", "1"), ("status", "Discharging"), ("capacity", "0"),
                            (self._prefixe() + "_full", str(pleine)), (self._prefixe() + "_now", "0"),
                            ("voltage_now", str(self.tension or TENSION))):
            _ecrire(os.path.join(bat1, nom), valeur + "\n")
        self._pleine_vide = pleine

    def autonomie_vraie_min(self):
        """The true life of the full batteries at the drain's power, in minutes."""
        if self._watts is None:
            raise RuntimeError("no drain was started")
        return (self.pleine + self._pleine_vide) / self._debit / 60

    def arreter(self):
        """Stops the drain; the gauge keeps its last value."""
        if self._fil is not None:
            self._arret.set()
            self._fil.join()
            self._fil = None
        with self._verrou:
            self._niveau = self._niveau_a(time.monotonic())
            self._depuis = time.monotonic()
            self._parSeconde = 0.0

    def commande(self, argv):
        """argv run with this tree in place of the real one."""
        script = 'd=$1; shift; mount --bind "$d" %s && exec "$@"' % POWER_SUPPLY
        return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", self.dossier, *argv]

    def fermer(self):
        self.arreter()
        shutil.rmtree(self.dossier, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.fermer()


def pourquoi_impossible():
    """None when a simulated battery can be mounted here, else the reason."""
    if os.geteuid() != 0:
        return "needs root, to mount the simulated battery in a private namespace"
    if shutil.which("unshare") is None:
        return "unshare is missing"
    with BatterieSimulee() as batterie:
        essai = subprocess.run(batterie.commande(["cat", POWER_SUPPLY + "/BAT0/capacity"]),
                               capture_output=True, text=True, check=False)
    if essai.returncode != 0 or essai.stdout.strip() != "80":
        return "cannot bind-mount over %s: %s" % (POWER_SUPPLY, essai.stderr.strip())
    return None


def exiger(quoi):
    """Exits with status 77 (skipped) when no simulated battery can be
    mounted here, saying why; under CI=true that is a failure instead."""
    raison = pourquoi_impossible()
    if raison is None:
        return
    if os.environ.get("CI") == "true":
        sys.exit("%s cannot run in CI: %s" % (quoi, raison))
    print("SKIPPED: %s: %s" % (quoi, raison))
    sys.exit(77)
