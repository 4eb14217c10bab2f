"""Black-box tests: the real executable against a simulated battery.

    python3 test_executable.py PATH/autonomie
    python3 test_executable.py --wine PATH/autonomie.exe

With --wine, the Windows executable runs under Wine, which reads the same
simulated battery; its line ends are compared as line feeds.

The charge files change between points of the dialogue as a person
unplugging or draining the laptop would see it. Needs root (a private mount
namespace); elsewhere the tests are skipped, but never when CI=true.
"""

import csv
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from batterie_simulee import BatterieSimulee, exiger
from lancement import (ATTENTE, ATTENTE_WINE, DELAI_MAX, HEURE, OCCUPATION, PAUSE, PAUSE_WINE, PROMPT, Execution,
                       choisir_programme, commande, executer, executer_sans_entree, flux_erreurs, preparer_wine)

WINE = False

SECTEUR = (b"Attention : l'ordinateur est branche sur le secteur ; "
           b"debranchez-le pour une mesure fiable.\n")
DUREE_INVALIDE = b"Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"
SANS_BATTERIE = b"Aucune batterie detectee : impossible d'estimer l'autonomie.\n"
ILLISIBLE = b"Batterie illisible pendant le test : impossible d'estimer l'autonomie.\n"


def debut_du_rapport(delai, avant):
    """The expected output from the prompt to the first time stamp, as a pattern."""
    return (re.escape(PROMPT
                      + b"Execution du test pour une duree de %d seconde\n" % delai
                      + b"Pourcentage de la batterie avant le debut du test : %d %%\n" % avant
                      + b"Le test va s'executer pendant %d secondes\n" % delai)
            + HEURE)


def rapport(delai, avant, perte, estimation):
    """The expected output of a complete run, as a pattern."""
    return (debut_du_rapport(delai, avant)
            + re.escape(b"La batterie a perdu %d %%en l'espace de %d secondes ;\n" % (perte, delai))
            + HEURE
            + re.escape(b"DUREE DE LA BATTERIE EN UTILISATION NORMALE : " + estimation + PAUSE))


def attendre_lignes(chemin, nombre):
    """Waits until the file has that many whole lines."""
    limite = time.monotonic() + DELAI_MAX
    while True:
        if os.path.exists(chemin):
            with open(chemin, encoding="ascii") as f:
                if f.read().count("\n") >= nombre:
                    return
        if time.monotonic() > limite:
            raise AssertionError("%s never had %d lines" % (chemin, nombre))
        time.sleep(0.05)


class Dialogue(unittest.TestCase):

    def changer_pendant_la_charge(self, simulee, delai, **changement):
        """A test of delai seconds whose battery changes once the load has begun."""
        run = Execution(self, simulee)
        run.ecrire(b"%d\n" % delai)
        run.attendre(b"secondes\n" + HEURE)
        simulee.fixer(**changement)
        return run.finir()

    def test_mesure_complete(self):
        """The charge drops between the first two samples and during the load."""
        delai = 3
        with BatterieSimulee(80) as batterie:
            run = Execution(self, batterie)
            run.attendre(re.escape(PROMPT))
            batterie.fixer(79)  # the report shows 80, the loss counts from 79
            run.ecrire(b"%d\n" % delai)
            debut = run.attendre(b"secondes\n" + HEURE)
            batterie.fixer(77)
            fin = run.attendre(b"La batterie a perdu")
            statut, sortie, erreurs, cpu = run.finir()
        self.assertEqual((statut, erreurs), (0, b""))
        if WINE:  # the C runtime ends every line with CR LF, as on Windows
            self.assertNotIn(b"\n", run.sortie.replace(b"\r\n", b""))
        # A loss of 2: argument 3, q = 33, 33 x 3 / 60 = 1 minute.
        self.assertRegex(sortie, b"\\A" + rapport(delai, 80, 2, b"ENVIRON 1 minutes") + b"\\Z")
        # The load lasts the duration and keeps one core busy; the upper
        # bounds are loose, a slow machine must not fail this.
        self.assertGreaterEqual(fin - debut, delai - 0.2)  # less the latency of seeing the stamp
        self.assertLess(fin - debut, delai + 5)
        self.assertGreaterEqual(cpu, 0.5 * delai)
        self.assertLess(cpu, delai + 2)
        print("\nload of %d s: %.3f s of processor time" % (delai, cpu), file=sys.stderr)

    def test_charge_montee(self):
        with BatterieSimulee(50) as batterie:
            statut, sortie, erreurs, _ = self.changer_pendant_la_charge(batterie, 1, pourcentage=52, secteur=True)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertRegex(sortie, b"\\A" + rapport(1, 50, -2, b"INCONNUE (la batterie s'est chargee pendant le test)")
                         + b"\\Z")

    def test_sur_secteur(self):
        """On mains the program warns first, then measures all the same."""
        with BatterieSimulee(64, secteur=True) as batterie:
            statut, sortie, erreurs = executer(batterie, b"1\n")
        self.assertEqual((statut, erreurs), (0, SECTEUR))
        # No loss over 1 s: 100 x 1 / 60 = 1 minute.
        self.assertRegex(sortie, b"\\A" + rapport(1, 64, 0, b"ENVIRON 1 minutes") + b"\\Z")

    def test_attente_d_une_touche(self):
        """The rest of the duration's line never answers the wait, whatever
        the test's outcome; the next byte does."""
        issues = [
            ("estimation", None, 0, b"ENVIRON 3 minutes" + PAUSE),
            ("batterieRetiree", dict(pourcentage=0, batterie=False), 2, PAUSE),
        ]
        for nom, changement, attendu, fin in issues:
            with self.subTest(nom), BatterieSimulee(90) as batterie:
                run = Execution(self, batterie)
                run.ecrire(b"2 et la suite de la ligne\n")
                if changement is not None:
                    run.attendre(b"secondes\n" + HEURE)
                    batterie.fixer(**changement)
                run.attendre(re.escape(ATTENTE))
                self.assertTrue(run.en_vie_apres(0.5), "the rest of the line answered the wait")
                run.ecrire(b"x")
                self.assertFalse(run.en_vie_apres(DELAI_MAX), "a key did not end the wait")
                statut, sortie, _, _ = run.finir()
                self.assertEqual(statut, attendu)
                self.assertTrue(sortie.endswith(fin), sortie)

    def test_duree_invalide(self):
        for entree in [b"abc\n", b"0\n", b"-60\n", b"", b"\n\n", b"2147483648\n", b"+\n"]:
            with self.subTest(entree=entree), BatterieSimulee(70) as batterie:
                debut = time.monotonic()
                statut, sortie, erreurs = executer(batterie, entree)
                self.assertEqual((statut, sortie, erreurs), (1, PROMPT + PAUSE, DUREE_INVALIDE))
                self.assertLess(time.monotonic() - debut, DELAI_MAX / 2)  # no load ran

    def test_sans_batterie(self):
        """A desktop: no prompt, no load, a message and status 2."""
        for secteur in (False, True):
            with self.subTest(secteur=secteur), BatterieSimulee(batterie=False, secteur=secteur) as batterie:
                statut, sortie, erreurs = executer(batterie, b"120\n")
                self.assertEqual((statut, sortie, erreurs), (2, PAUSE, SANS_BATTERIE))

    def test_batterie_perdue_pendant_le_test(self):
        # Taken out before the second sample: no load at all.
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie)
            run.attendre(re.escape(PROMPT))
            batterie.fixer(0, batterie=False)
            run.ecrire(b"120\n")
            statut, sortie, erreurs, _ = run.finir()
        self.assertEqual((statut, erreurs), (2, ILLISIBLE))
        self.assertEqual(sortie, PROMPT + b"Execution du test pour une duree de 120 seconde\n" + PAUSE)
        # Taken out during the load: the report stops at the first time stamp.
        with BatterieSimulee(70) as batterie:
            statut, sortie, erreurs, _ = self.changer_pendant_la_charge(batterie, 1, pourcentage=0, batterie=False)
        self.assertEqual((statut, erreurs), (2, ILLISIBLE))
        self.assertRegex(sortie, b"\\A" + debut_du_rapport(1, 70) + re.escape(PAUSE) + b"\\Z")


ESSAYEZ = b"Essayez 'autonomie --help'.\n"
# What the report prints without the prompt lines, up to the estimate, with --duree.
def rapport_sans_invite(delai, avant, perte, estimation, fin=b"\n"):
    return (re.escape(b"Execution du test pour une duree de %d seconde\n" % delai
                      + b"Pourcentage de la batterie avant le debut du test : %d %%\n" % avant
                      + b"Le test va s'executer pendant %d secondes\n" % delai)
            + HEURE
            + re.escape(b"La batterie a perdu %d %%en l'espace de %d secondes ;\n" % (perte, delai))
            + HEURE
            + re.escape(b"DUREE DE LA BATTERIE EN UTILISATION NORMALE : " + estimation + fin))


class LigneDeCommande(unittest.TestCase):

    def test_erreurs_et_reponses_immediates(self):
        """Errors in the command line, --help and --version end at once: no
        test, no wait, no JSON."""
        cas = [
            (["--inconnue"], 64, b"", b"Option inconnue ou ambigue : --inconnue\n" + ESSAYEZ),
            (["-d"], 64, b"", b"L'option -d, --duree demande une valeur.\n" + ESSAYEZ),
            (["--duree", "5", "en-trop"], 64, b"", b"Argument inattendu : en-trop\n" + ESSAYEZ),
            (["--json"], 64, b"",
             b"L'option --json demande --duree : la duree ne peut pas etre demandee au clavier.\n" + ESSAYEZ),
            (["--duree", "2x", "--json"], 1, b"", DUREE_INVALIDE),
            (["--duree", "0"], 1, b"", DUREE_INVALIDE),
            (["--coeurs", "100000"], 64, None, None),
            (["--version"], 0, b"autonomie 1.1.0\n", b""),
            (["--precision", "0,05"], 64, b"", b"Precision invalide : entrez un pourcentage entre 0,1 et 50.\n"),
            (["--precision", "cinq"], 64, b"", b"Precision invalide : entrez un pourcentage entre 0,1 et 50.\n"),
        ]
        with BatterieSimulee(70) as batterie:
            for arguments, statut, sortie, erreurs in cas:
                with self.subTest(arguments=arguments):
                    obtenu = executer_sans_entree(self, batterie, *arguments)
                    self.assertEqual(obtenu[0], statut)
                    if sortie is not None:
                        self.assertEqual(obtenu[1:], (sortie, erreurs))
                    else:
                        self.assertEqual(obtenu[1], b"")
                        self.assertRegex(obtenu[2], rb"\ANombre de coeurs invalide : entre 1 et \d+, ou tous\.\n\Z")
            statut, aide, erreurs = executer_sans_entree(self, batterie, "--help")
        self.assertEqual((statut, erreurs), (0, b""))
        for option in [b"--duree", b"--sans-attente", b"--precis", b"--coeurs", b"--journal", b"--json", b"--etat",
                       b"73"]:
            self.assertIn(option, aide)

    def test_duree_en_option_sans_attente(self):
        with BatterieSimulee(70) as batterie:
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "--duree", "1", "--sans-attente")
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertRegex(sortie, b"\\A" + rapport_sans_invite(1, 70, 0, b"ENVIRON 1 minutes") + b"\\Z")

    def test_json(self):
        journal = os.path.join(tempfile.mkdtemp(prefix="journal-"), "journal.csv")
        self.addCleanup(shutil.rmtree, os.path.dirname(journal), ignore_errors=True)
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "--duree", "2", "--json", "--journal", journal)
            attendre_lignes(journal, 2)  # the header and the first reading: the load has begun
            batterie.fixer(69)
            statut, sortie, erreurs, cpu = run.finir()
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertEqual({cle: resultat[cle] for cle in ["version", "duree_s", "coeurs", "pourcentage_depart",
                                                         "pourcentage_avant", "pourcentage_apres", "perte_points",
                                                         "estimation_minutes", "secteur", "statut"]},
                         {"version": "1.1.0", "duree_s": 2, "coeurs": 1, "pourcentage_depart": 70,
                          "pourcentage_avant": 70, "pourcentage_apres": 69, "perte_points": 1,
                          "estimation_minutes": 1, "secteur": False, "statut": 0})
        self.assertNotIn("precis", resultat)
        debut = datetime.datetime.fromisoformat(resultat["debut"])
        fin = datetime.datetime.fromisoformat(resultat["fin"])
        self.assertIsNotNone(debut.utcoffset())
        self.assertTrue(1 <= (fin - debut).total_seconds() <= 2 + 5, (debut, fin))
        if cpu is not None:  # the load's own time, within what the whole process used
            self.assertLessEqual(resultat["cpu_s"], cpu + 0.05)
            self.assertGreater(resultat["cpu_s"], 0.8 * cpu - 0.05)

    def test_json_d_un_echec(self):
        with BatterieSimulee(batterie=False) as batterie:
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "5", "--json")
        self.assertEqual((statut, erreurs), (2, SANS_BATTERIE))
        self.assertEqual(json.loads(sortie), {"erreur": SANS_BATTERIE.decode().strip(), "statut": 2})


class Journal(unittest.TestCase):

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="journal-")
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)
        self.chemin = os.path.join(self.dossier, "journal.csv")

    def lire(self):
        with open(self.chemin, newline="", encoding="ascii") as f:
            texte = f.read()
        self.assertTrue(texte.endswith("\n"), "a line was left half written: %r" % texte)
        return list(csv.DictReader(texte.splitlines()))

    def test_une_ligne_par_seconde(self):
        with BatterieSimulee(70, unite="energie") as batterie:
            batterie.decharger(15, 10_000, 1)
            statut, _, erreurs = executer_sans_entree(self, batterie, "-d", "3", "-n", "-j", self.chemin)
        self.assertEqual((statut, erreurs), (0, b""))
        lignes_ = self.lire()
        # At 0, 1, 2 and 3 s, and the last as the load ends (3 s again, or so).
        self.assertTrue(4 <= len(lignes_) <= 6, lignes_)
        instants = [float(ligne["t_s"]) for ligne in lignes_]
        self.assertEqual(instants, sorted(instants))
        self.assertLess(instants[0], 0.5)
        self.assertGreaterEqual(instants[-1], 3.0)
        premiere = lignes_[0]
        if WINE:  # the Windows power status gives energy in mWh, no voltage
            self.assertEqual(premiere["charge_uah"], "")
        else:
            self.assertEqual((premiere["pourcentage"], premiere["charge_uah"], premiere["tension_uv"],
                              premiere["secteur"]), ("70", "", "11400000", "0"))
            self.assertTrue(34_000_000 < int(premiere["energie_uwh"]) <= 35_000_000, premiere)
            self.assertGreater(int(lignes_[0]["energie_uwh"]), int(lignes_[-1]["energie_uwh"]))

    def test_un_test_tue_garde_ses_lignes(self):
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "-d", "60", "-j", self.chemin)
            attendre_lignes(self.chemin, 4)
            run.processus.kill()
            run.processus.wait()
        self.assertGreaterEqual(len(self.lire()), 3)

    def test_journal_impossible(self):
        chemin = os.path.join(self.dossier, "absent", "journal.csv")
        with BatterieSimulee(70) as batterie:
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "1", "-j", chemin)
        self.assertEqual((statut, sortie), (73, b""))
        self.assertRegex(erreurs, b"\\AImpossible d'ecrire le journal " + re.escape(chemin.encode()) + b" : .+\n\\Z")


MESURE = (rb"Mesure precise : \d+,\d{3} (Wh|Ah) consommes en \d+ s entre deux mises a jour de la jauge, "
          rb"soit \d+,\d+ (W|A) en moyenne\n")
AUTONOMIE = rb"AUTONOMIE MESUREE : (\d+) minutes batterie pleine, (\d+) minutes avec la charge actuelle\n"
PRECISION = (rb"Precision : a plus ou moins (\d+,\d) % \(intervalle de confiance a 95 %\) ; "
             rb"jauge mise a jour toutes les \d+ s environ, par pas de \d+ (mWh|mAh)\n")
GROSSIERS = b"Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n"


def dans_l_intervalle(test, sortie, vraie):
    """The true life lies within the interval the block states (the minutes
    are printed whole: half a minute either way)."""
    pleine = int(re.search(AUTONOMIE, sortie).group(1))
    demi = float(re.search(PRECISION, sortie).group(1).replace(b",", b".")) / 100
    basse = (pleine - 0.5) / (1 + demi)
    haute = (pleine + 0.5) / (1 - demi) if demi < 1 else float("inf")
    test.assertTrue(basse <= vraie <= haute, "%.1f true, %d minutes +- %.1f %% measured" % (vraie, pleine, demi * 100))
    return pleine, demi


class Precis(unittest.TestCase):
    """--precis against a battery that drains in real time at a known power,
    with a gauge that moves in steps."""

    def mesurer(self, batterie, watts, pas, delai=25):
        batterie.decharger(watts, pas, 2)
        statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", str(delai), "-p", "-n")
        self.assertEqual((statut, erreurs), (0, b""))
        # The original report stands as it was, the estimate line ended.
        self.assertRegex(sortie, rb"DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON \d+ minutes\n"
                         + MESURE + rb"Batterie : [^\n]*\n" + AUTONOMIE + PRECISION + rb"\Z")
        pleine, actuelle = (int(n) for n in re.search(AUTONOMIE, sortie).groups())
        vraie = batterie.autonomie_vraie_min()
        self.assertLess(abs(pleine - vraie) / vraie, 0.05, "%d minutes measured, %.1f true" % (pleine, vraie))
        dans_l_intervalle(self, sortie, vraie)
        self.assertLess(actuelle, pleine)
        print("\n%s: %d minutes measured, %.1f true" % (self.id().rsplit(".", 1)[-1], pleine, vraie),
              file=sys.stderr)
        return re.search(rb"Batterie : [^\n]*\n", sortie).group(0)

    def test_energie_sante_et_cycles(self):
        if WINE:
            self.skipTest("Wine reads the charge files only")
        with BatterieSimulee(60, unite="energie", origine=55_000_000, cycles=212) as batterie:
            ligne = self.mesurer(batterie, 30, 10_000)
        self.assertRegex(ligne, rb"\ABatterie : \d+,\d Wh sur 50,0 Wh, 91 % de sa capacite d'origine \(55,0 Wh\), "
                         rb"212 cycles\n\Z")

    def test_charge_sans_sante(self):
        """In charge with a voltage: Wh all the same; nothing of the health
        when the battery does not give it (nor under Wine, which has no
        battery device)."""
        with BatterieSimulee(60, unite="charge") as batterie:
            ligne = self.mesurer(batterie, 30, 1_000)
        self.assertRegex(ligne, rb"\ABatterie : \d+,\d Wh sur 45,6 Wh\n\Z")

    def test_refus(self):
        def sans_compteurs(batterie):
            for nom in ("charge_now", "charge_full"):
                os.remove(os.path.join(batterie.dossier, "BAT0", nom))
        cas = [
            ("secteur", dict(secteur=True), None, b"l'ordinateur est branche sur le secteur"),
            ("enCharge", dict(statut="Charging"), None, b"la batterie ne se decharge pas"),
            ("jaugeImmobile", {}, None, b"la jauge n'a pas change assez souvent ; allongez le test"),
            ("sansCompteurs", {}, sans_compteurs, b"la batterie ne donne ni energie ni charge"),
        ]
        for nom, reglages, preparer, raison in cas:
            if WINE and nom == "sansCompteurs":
                continue  # Wine then reports no battery at all
            with self.subTest(nom), BatterieSimulee(60, **reglages) as batterie:
                if preparer:
                    preparer(batterie)
                statut, sortie, _ = executer_sans_entree(self, batterie, "-d", "2", "--precis", "-n")
                self.assertEqual(statut, 0)
                self.assertTrue(sortie.endswith(b" minutes\nMesure precise impossible : " + raison + b".\n"), sortie)


    def test_jauges_reelles(self):
        """Each way a real gauge misbehaves, from the model the unit tests
        and the benchmark share: the truth lies inside the interval printed,
        or the refusal gives a true reason."""
        trop_peu = b"la jauge n'a pas change assez souvent ; allongez le test"
        # fault, unit, seconds, the refusals that would be true
        cas = [
            ("tensionBruitee", "energie", 20, ()),
            ("pourcentage", "charge", 20, (trop_peu,)),
            ("recalibrage", "energie", 40, ()),
            ("irreguliere", "energie", 40, (trop_peu,)),
            ("lectureRatee", "energie", 20, ()),
            ("tensionQuiBaisse", "charge", 20, ()),
            ("deuxBatteries", "energie", 20, ()),
        ]
        for defaut, unite, delai, refus_vrais in cas:
            # Wine reads the first battery's charge files only, gives no battery when one is missing,
            # and turns charge into energy with the voltage of the moment: what the program then
            # sees of a sagging voltage is energy that did not leave the battery.
            if WINE and (unite == "energie" or defaut in ("lectureRatee", "tensionQuiBaisse")):
                continue
            with self.subTest(defaut), BatterieSimulee(60, unite=unite) as batterie:
                pas = 10_000 if unite == "energie" else 1_000
                batterie.decharger(30, pas, 2, defaut=defaut)
                journal = os.path.join(tempfile.mkdtemp(prefix="journal-"), "journal.csv")
                self.addCleanup(shutil.rmtree, os.path.dirname(journal), ignore_errors=True)
                statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", str(delai), "-p", "-n",
                                                               "-j", journal, limite=delai + DELAI_MAX)
                self.assertEqual((statut, erreurs), (0, b""))
                refus = re.search(rb"Mesure precise impossible : (.*)\.\n\Z", sortie)
                if refus:
                    self.assertIn(refus.group(1), refus_vrais)
                    continue
                self.assertRegex(sortie, MESURE + rb"Batterie : [^\n]*\n" + AUTONOMIE + PRECISION
                                 + rb"(" + re.escape(GROSSIERS) + rb")?\Z")
                pleine, demi = dans_l_intervalle(self, sortie, batterie.autonomie_vraie_min())
                print("\n%s: %d minutes +- %.1f %%, %.1f true" % (defaut, pleine, demi * 100,
                                                                 batterie.autonomie_vraie_min()), file=sys.stderr)
                if defaut == "lectureRatee":
                    # A failed read is a line with empty counters, never the end of the test.
                    with open(journal, encoding="ascii") as f:
                        lignes_ = list(csv.DictReader(f))
                    self.assertTrue(any(ligne["energie_uwh"] == "" for ligne in lignes_), lignes_)

    def test_arret_des_que_assez_precis(self):
        """--precision on a gauge that updates every second: the test stops
        early, says so, and the report counts the seconds actually run."""
        unite = "charge" if WINE else "energie"
        with BatterieSimulee(60, unite=unite) as batterie:
            batterie.decharger(30, 10_000 if unite == "energie" else 1_000, 1)
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "60", "--precision", "5", "-n")
        self.assertEqual((statut, erreurs), (0, b""))
        arret = re.search(rb"Le test va s'executer pendant 60 secondes\n" + HEURE
                          + rb"Precision atteinte apres (\d+) s : test arrete\.\n"
                          + rb"La batterie a perdu -?\d+ %en l'espace de (\d+) secondes ;\n", sortie)
        self.assertIsNotNone(arret, sortie)
        secondes = int(arret.group(1))
        self.assertEqual(int(arret.group(2)), secondes)
        self.assertTrue(10 <= secondes < 60, secondes)
        _, demi = dans_l_intervalle(self, sortie, batterie.autonomie_vraie_min())
        self.assertLessEqual(demi, 0.05)
        with BatterieSimulee(60, unite=unite) as batterie:
            batterie.decharger(30, 10_000 if unite == "energie" else 1_000, 1)
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "60", "--precision", "5", "--json")
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertEqual(resultat["duree_s"], 60)
        self.assertLess(resultat["duree_reelle_s"], 60)
        self.assertLessEqual(resultat["precis"]["incertitude_pct"], 5)
        bornes = [resultat["precis"][c] for c in ("puissance_min_w", "puissance_w", "puissance_max_w")]
        self.assertEqual(bornes, sorted(bornes))


def ecrire_attributs(dossier, entree, attributs):
    """Adds attribute files, bytes as they are, to an entry of the tree."""
    os.makedirs(os.path.join(dossier, entree), exist_ok=True)
    for nom, valeur in attributs.items():
        with open(os.path.join(dossier, entree, nom), "wb") as f:
            f.write(valeur + b"\n")


class Etat(unittest.TestCase):
    """--etat: what the system shows of its batteries, at once, without a
    test or a wait; the JSON decodes as strict UTF-8 whatever the bytes."""

    def etat(self, batterie, *options):
        statut, sortie, erreurs = executer_sans_entree(self, batterie, "--etat", *options)
        if "--json" in options:
            return statut, json.loads(sortie.decode("utf-8", errors="strict")), erreurs
        return statut, sortie, erreurs

    def test_une_batterie(self):
        cas = [
            # Wine shows the power manager's sums alone: in mWh, without a name.
            (False, b"Statut : en decharge\nPourcentage : 62 %\nCapacite restante : 28,3 Wh\n"
                    b"Capacite a pleine charge : 45,6 Wh\nPuissance : 17,1 W\n\nSecteur : debranche\n"
             if WINE else
             b"Nom : BAT0\nFabricant : SMP\nModele : 5B10\xe8?\nStatut : en decharge\nPourcentage : 62 %\n"
             b"Capacite restante : 2480 mAh\nCapacite a pleine charge : 4000 mAh\nCapacite d'origine : 4400 mAh\n"
             b"Sante : 91 %\nCycles : 300\nTension : 11,40 V\nPuissance : 17,1 W\n\nSecteur : debranche\n"),
            (True, None),
        ]
        for secteur, attendu in cas:
            with self.subTest(secteur=secteur), BatterieSimulee(62, secteur=secteur, origine=4_400_000,
                                                                cycles=300) as batterie:
                ecrire_attributs(batterie.dossier, "BAT0", {"manufacturer": b"SMP", "model_name": b"5B10\xe8\x1b"})
                statut, sortie, erreurs = self.etat(batterie)
                statut_json, objet, erreurs_json = self.etat(batterie, "--json")
            self.assertEqual((statut, erreurs, statut_json, erreurs_json), (0, b"", 0, b""))
            if attendu is not None:
                self.assertEqual(sortie, attendu)
            else:
                self.assertIn(b"Statut : en charge\n", sortie)
                self.assertTrue(sortie.endswith(b"\nSecteur : branche\n"), sortie)
            self.assertEqual((objet["version"], objet["secteur"], len(objet["batteries"])), ("1.1.0", secteur, 1))
            b = objet["batteries"][0]
            self.assertEqual(len(b), 17)
            self.assertEqual((b["statut"], b["pourcentage"]), ("en_charge" if secteur else "en_decharge", 62))
            if WINE:
                self.assertEqual((b["nom"], b["energie_uwh"], b["pleine_uwh"], b["charge_uah"], b["sante_pct"]),
                                 (None, 28_272_000, 45_600_000, None, None))
            else:
                self.assertEqual((b["nom"], b["modele"], b["charge_uah"], b["pleine_uah"], b["origine_uah"],
                                  b["energie_uwh"], b["sante_pct"], b["cycles"], b["tension_uv"]),
                                 ("BAT0", "5B10\ufffd\x1b", 2_480_000, 4_000_000, 4_400_000, None, 90.9, 300,
                                  11_400_000))

    def test_deux_batteries_et_une_souris(self):
        if WINE:
            self.skipTest("Wine reads BAT0 alone")
        with BatterieSimulee(50, unite="energie") as batterie:
            ecrire_attributs(batterie.dossier, "BAT1", {"type": b"Battery", "status": b"Full",
                                                        "charge_now": b"2000000", "charge_full": b"2000000",
                                                        "voltage_now": b"12000000", "serial_number": b"\xff\xfe"})
            ecrire_attributs(batterie.dossier, "hidpp_battery_0", {"type": b"Battery", "scope": b"Device",
                                                                   "capacity": b"90", "model_name": b"Souris"})
            statut, sortie, erreurs = self.etat(batterie)
            _, objet, _ = self.etat(batterie, "--json")
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertNotIn(b"Souris", sortie)
        self.assertIn(b"\n\nNom : BAT1\nNumero de serie : \xff\xfe\nStatut : pleine\nPourcentage : 100 %\n"
                      b"Capacite restante : 2000 mAh\n", sortie)
        # 25 Wh and 2 Ah at 12 V.
        self.assertIn(b"\n\nCapacite restante totale : 49,0 Wh\nCapacite totale a pleine charge : 74,0 Wh\n\n"
                      b"Secteur : debranche\n", sortie)
        self.assertEqual([b["nom"] for b in objet["batteries"]], ["BAT0", "BAT1"])
        self.assertEqual(objet["batteries"][1]["serie"], "\ufffd\ufffd")

    def test_sans_batterie(self):
        """The message and status 2; the JSON says there is none."""
        with BatterieSimulee(batterie=False) as batterie:
            texte = self.etat(batterie)
            statut, objet, erreurs = self.etat(batterie, "--json")
        self.assertEqual(texte, (2, b"", SANS_BATTERIE))
        self.assertEqual((statut, erreurs), (2, SANS_BATTERIE))
        self.assertEqual(objet, {"version": "1.1.0", "secteur": False, "batteries": []})

    def test_sortie_pleine(self):
        with BatterieSimulee(62) as batterie, open("/dev/full", "wb") as plein:
            fini = subprocess.run(commande(batterie, "--etat"), stdin=subprocess.DEVNULL, stdout=plein,
                                  stderr=subprocess.PIPE, timeout=DELAI_MAX, check=False)
        self.assertEqual((fini.returncode, flux_erreurs(fini.stderr)),
                         (3, b"Erreur d'ecriture du rapport : No space left on device\n"))


class Robustesse(unittest.TestCase):

    def test_rapport_perdu(self):
        """A report that could not be written is a failure, status 3, after
        the wait for a key as on every path."""
        with BatterieSimulee(80) as batterie, open("/dev/full", "wb") as plein:
            fini = subprocess.run(commande(batterie), input=b"1\n\n", stdout=plein,
                                  stderr=subprocess.PIPE, timeout=DELAI_MAX, check=False)
        self.assertEqual((fini.returncode, flux_erreurs(fini.stderr)),
                         (3, b"Erreur d'ecriture du rapport : No space left on device\n"))

    def test_sortie_fermee_et_tube_rompu(self):
        if WINE:
            self.skipTest("the closed stream and the broken pipe are the C library's on Linux")
        with BatterieSimulee(80) as batterie:
            fermee = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh"] + commande(batterie, "-d", "1"),
                                    input=b"\n", stderr=subprocess.PIPE, timeout=DELAI_MAX, check=False)
            self.assertEqual((fermee.returncode, flux_erreurs(fermee.stderr)),
                             (3, b"Erreur d'ecriture du rapport : Bad file descriptor\n"))
            for ignore, attendu in ((True, 3), (False, -signal.SIGPIPE)):
                lecture, ecriture = os.pipe()
                os.close(lecture)  # the reader has gone
                processus = subprocess.Popen(commande(batterie, "-d", "1", "-n"), stdin=subprocess.DEVNULL,
                                             stdout=ecriture, stderr=subprocess.PIPE,
                                             preexec_fn=(lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
                                             if ignore else None, restore_signals=not ignore)
                os.close(ecriture)
                erreurs_tube = processus.stderr.read()
                processus.stderr.close()
                with self.subTest(sigpipe_ignore=ignore):
                    self.assertEqual(processus.wait(timeout=DELAI_MAX), attendu)
                    if ignore:
                        self.assertEqual(flux_erreurs(erreurs_tube), b"Erreur d'ecriture du rapport : Broken pipe\n")

    def test_batteries_changees(self):
        """A battery added or swapped during the load: no estimate, status 2."""
        if WINE:
            self.skipTest("the Windows build does not see which batteries are in under Wine")

        def ajouter(dossier):
            os.makedirs(os.path.join(dossier, "BAT1"))
            for nom, valeur in (("type", "Battery"), ("capacity", "10"), ("status", "Discharging")):
                with open(os.path.join(dossier, "BAT1", nom), "w") as f:
                    f.write(valeur + "\n")

        def renommer(dossier):
            os.rename(os.path.join(dossier, "BAT0"), os.path.join(dossier, "BAT9"))
        for nom, changer in (("ajoutee", ajouter), ("remplacee", renommer)):
            with self.subTest(nom), BatterieSimulee(70) as batterie:
                run = Execution(self, batterie, "-d", "2")
                run.attendre(b"secondes\n" + HEURE)
                changer(batterie.dossier)
                statut, sortie, erreurs_, _ = run.finir()
            self.assertEqual((statut, erreurs_), (2, b"Les batteries ont change pendant le test : "
                                                      b"impossible d'estimer l'autonomie.\n"))
            # The report stops at the first time stamp.
            self.assertRegex(sortie, b"\\AExecution du test[^\n]*\n[^\n]*\n[^\n]*\n" + HEURE
                             + re.escape(PAUSE) + b"\\Z")

    def test_fils_refuses(self):
        """A user who may start no more threads: the load does not begin,
        the error stream says why, status 71, and the JSON says so too."""
        if WINE:
            self.skipTest("the limit on a user's processes is Linux's")
        # As nobody, who has no other process: a limit of 1 leaves no room for a thread.
        limite = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "prlimit", "--nproc=1"]
        # The leak checker of a sanitized build needs a thread of its own at exit.
        environnement = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        for options in (["-c", "2"], ["-p"]):
            with self.subTest(options=options), BatterieSimulee(70) as batterie:
                fini = subprocess.run(commande(batterie, "-d", "1", "--json", *options, avant=limite),
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=DELAI_MAX, check=False,
                                      env=environnement)
            message = "Impossible de lancer la charge : Resource temporarily unavailable."
            self.assertEqual((fini.returncode, fini.stderr), (71, message.encode() + b"\n"))
            resultat = json.loads(fini.stdout)
            self.assertEqual((resultat["statut"], resultat["erreur"]), (71, message))

    def test_charge_interrompue(self):
        """Stopped for 3 s during a 2 s load: the report says the processor
        was not kept busy, and stands as it is."""
        if WINE:
            self.skipTest("Wine's processes are stopped through wineserver")
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "-d", "2", "-n")
            run.attendre(b"secondes\n" + HEURE)
            time.sleep(0.5)  # the stamp is printed just before the load begins
            run.processus.send_signal(signal.SIGSTOP)
            time.sleep(3)
            run.processus.send_signal(signal.SIGCONT)
            statut, sortie, _, _ = run.finir()
        self.assertEqual(statut, 0)
        avertissement = re.fullmatch(OCCUPATION, run.erreurs_brutes)
        self.assertIsNotNone(avertissement, run.erreurs_brutes)
        self.assertLess(int(avertissement.group(1)), 90)
        self.assertRegex(sortie, rapport_sans_invite(2, 70, 0, b"ENVIRON 3 minutes") + b"\\Z")


def main():
    global ATTENTE, PAUSE, WINE
    WINE = len(sys.argv) > 1 and sys.argv[1] == "--wine"
    if WINE:
        sys.argv.pop(1)
    if len(sys.argv) < 2:
        sys.exit("usage: test_executable.py [--wine] PATH/autonomie [unittest options]")
    choisir_programme(sys.argv.pop(1), wine=WINE)
    exiger("black-box tests of the executable")
    if WINE:
        preparer_wine()
        ATTENTE, PAUSE = ATTENTE_WINE, PAUSE_WINE  # the wait for a key is Wine's own
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
