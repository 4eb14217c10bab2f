"""Black-box tests: the real executable against a simulated battery.

    python3 test_executable.py PATH/autonomie [GROUP...]
    python3 test_executable.py --wine PATH/autonomie.exe [GROUP...]

A group is a class (Journal) or one test (Precis.test_refus); CTest runs one
group an entry, several at once, so that no test may count on running alone:
each has its own temporary files, namespaces and ports.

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
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request
import xml.etree.ElementTree as ET

import durees
import image_png
from textes_svg import SVG, verifier_textes
from batterie_simulee import ENERGIE_PLEINE, TENSION, BatterieSimulee, exiger
from lancement import (ATTENTE, ATTENTE_WINE, DELAI_MAX, HEURE, OCCUPATION, PAUSE, PAUSE_WINE, PROMPT, Execution,
                       choisir_programme, commande, executer, executer_sans_entree, flux_erreurs, lignes, preparer_wine)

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


class Processeur(unittest.TestCase):
    """The load itself: its length and the processor time it takes. CTest
    runs this entry alone, so that no other test takes that processor."""

    def test_mesure_complete(self):
        """The charge drops between the first two samples and during the load."""
        delai = 3
        with BatterieSimulee(80) as batterie:
            # Its processor time is checked: ahead of whatever else the machine runs.
            run = Execution(self, batterie, prioritaire=True)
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
            (["--version"], 0, b"autonomie 1.2.0\n", b""),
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
                        self.assertRegex(obtenu[2], rb"\ANombre de coeurs invalide : entre 0 et \d+, ou tous\.\n\Z")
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
        self.assertEqual({cle: resultat[cle] for cle in ["version", "duree_s", "duree_reelle_s", "coeurs",
                                                         "pourcentage_depart",
                                                         "pourcentage_avant", "pourcentage_apres", "perte_points",
                                                         "estimation_minutes", "secteur", "statut"]},
                         {"version": "1.2.0", "duree_s": 2, "duree_reelle_s": 2, "coeurs": 1,
                          "pourcentage_depart": 70,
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

    def test_coeurs_permis(self):
        """Run on one processor only (taskset): tous loads that one; two
        asked by number share it, and the report says the processor was not
        kept busy."""
        if (os.cpu_count() or 1) < 2:
            self.skipTest("one processor: nothing to narrow")
        with BatterieSimulee(70) as batterie:
            for coeurs, attendus in (("tous", 1), ("2", 2)):
                with self.subTest(coeurs=coeurs):
                    fini = subprocess.run(commande(batterie, "-d", "2", "--json", "-c", coeurs,
                                                   avant=["taskset", "-c", "0"]),
                                          stdin=subprocess.DEVNULL, capture_output=True, timeout=DELAI_MAX,
                                          check=False)
                    self.assertEqual(fini.returncode, 0, fini.stderr)
                    self.assertEqual(json.loads(fini.stdout)["coeurs"], attendus)
                    avertissement = re.fullmatch(OCCUPATION, lignes(fini.stderr))
                    if attendus == 2:
                        self.assertIsNotNone(avertissement, fini.stderr)
                        self.assertLess(int(avertissement.group(1)), 75)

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
            statut, _, erreurs = executer_sans_entree(self, batterie, "-d", "3", "-n", "-c", "0", "-j", self.chemin)
        self.assertEqual((statut, erreurs), (0, b""))
        lignes_ = self.lire()
        # At 0, 1 and 2 s, and the last as the load ends, at 3 s: one line per reading.
        self.assertTrue(4 <= len(lignes_) <= 6, lignes_)
        self.assertEqual(len(lignes_), 4, lignes_)
        instants = [float(ligne["t_s"]) for ligne in lignes_]
        self.assertEqual(instants, sorted(instants))
        self.assertLess(instants[0], 0.5)
        self.assertGreaterEqual(instants[-1], 3.0)
        premiere = lignes_[0]
        if WINE:  # the Windows power status gives energy in mWh, no voltage
            self.assertEqual(premiere["charge_uah"], "")
        else:
            # 70 %, or 69 % where a slow start (a loaded machine, a sanitizer)
            # lets the gauge's first update come before the first reading.
            self.assertIn(premiere["pourcentage"], ("69", "70"))
            self.assertEqual((premiere["charge_uah"], premiere["tension_uv"], premiere["secteur"]),
                             ("", "11400000", "0"))
            self.assertTrue(34_000_000 < int(premiere["energie_uwh"]) <= 35_000_000, premiere)
            self.assertGreater(int(lignes_[0]["energie_uwh"]), int(lignes_[-1]["energie_uwh"]))

    def test_un_test_tue_garde_ses_lignes(self):
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "-d", "60", "-c", "0", "-j", self.chemin)
            attendre_lignes(self.chemin, 4)
            run.processus.kill()
            run.processus.wait()
        self.assertGreaterEqual(len(self.lire()), 3)

    def test_cree_au_debut_du_test(self):
        """The log is created as the test starts: a run that ends before (no
        battery, a bad duration) leaves the file there as it was, and has no
        log failure to tell."""
        with open(self.chemin, "w", encoding="ascii") as f:
            f.write("ancien\n")
        cas = [
            ("sansBatterie", self.chemin, dict(batterie=False), b"3\n", 2, SANS_BATTERIE),
            ("sansBatterieDevFull", "/dev/full", dict(batterie=False), b"3\n", 2, SANS_BATTERIE),
            ("dureeInvalide", self.chemin, {}, b"x\n", 1, DUREE_INVALIDE),
        ]
        for nom, chemin, reglages, entree, attendu, message in cas:
            with self.subTest(nom), BatterieSimulee(70, **reglages) as batterie:
                statut, _, erreurs = executer(batterie, entree, "-n", "-j", chemin)
                self.assertEqual((statut, erreurs), (attendu, message))
                with open(self.chemin, encoding="ascii") as f:
                    self.assertEqual(f.read(), "ancien\n")

    def verifier_refus(self, cas):
        with BatterieSimulee(70) as batterie:
            for chemin, raison in cas:
                with self.subTest(chemin=chemin):
                    statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "1", "-j", chemin)
                    self.assertEqual((statut, sortie, erreurs),
                                     (73, b"", b"Impossible d'ecrire le journal %s : %s\n" % (chemin.encode(), raison)))

    def test_journal_refuse(self):
        """A log that cannot be created as the test starts ends the run at
        once, status 73, before the report: a link or another user's file
        planted in a directory everyone may write to (as /tmp), a pipe that
        no one reads, a full disk. A link in a directory of one's own is
        followed."""
        cas = [("/dev/full", b"No space left on device")]
        if WINE:  # links, owners and pipes are Linux's
            self.verifier_refus(cas)
            return
        partage = os.path.join(self.dossier, "partage")
        os.mkdir(partage)
        os.chmod(partage, 0o1777)
        victime = os.path.join(self.dossier, "victime")
        autrui = os.path.join(partage, "autrui")
        for chemin in (victime, autrui):
            with open(chemin, "w", encoding="ascii") as f:
                f.write("a garder\n")
        os.chown(autrui, 65534, 65534)
        os.symlink(victime, os.path.join(partage, "lien"))
        os.link(victime, os.path.join(partage, "dur"))
        os.symlink(victime, os.path.join(self.dossier, "lien"))
        tube = os.path.join(self.dossier, "tube")
        os.mkfifo(tube)
        cas += [
            (os.path.join(partage, "lien"), b"Too many levels of symbolic links"),
            (os.path.join(partage, "dur"), b"Permission denied"),
            (autrui, b"Permission denied"),
            (tube, b"No such device or address"),
        ]
        self.verifier_refus(cas)
        for chemin in (victime, autrui):
            with open(chemin, encoding="ascii") as f:
                self.assertEqual(f.read(), "a garder\n")
        with BatterieSimulee(70) as batterie:
            statut, _, erreurs = executer_sans_entree(self, batterie, "-d", "1", "-n", "-j",
                                                      os.path.join(self.dossier, "lien"))
        self.assertEqual((statut, erreurs), (0, b""))
        with open(victime, encoding="ascii") as f:
            self.assertTrue(f.read().startswith("t_s,pourcentage,"))

    def test_lecteur_parti(self):
        """A pipe whose reader leaves after the header and one line: the log's
        failure is told and the result still reaches standard output, status
        73; with the battery lost too, the status is the run's own, 2, and
        both failures are told."""
        if WINE:
            self.skipTest("a named pipe of the system's own")
        tube = os.path.join(self.dossier, "tube")
        os.mkfifo(tube)
        echec = b"Erreur d'ecriture du journal %s : Broken pipe\n" % tube.encode()
        for nom, perdue in (("reussi", False), ("batteriePerdue", True)):
            with self.subTest(nom), BatterieSimulee(70) as batterie:
                lecteur = os.open(tube, os.O_RDONLY | os.O_NONBLOCK)
                run = Execution(self, batterie, "-d", "3", "--json", "-c", "0", "-j", tube)
                lu = b""
                while lu.count(b"\n") < 2:
                    self.assertTrue(select.select([lecteur], [], [], DELAI_MAX)[0], lu)
                    lu += os.read(lecteur, 4096)
                os.close(lecteur)
                if perdue:
                    batterie.fixer(0, batterie=False)
                statut, sortie, erreurs, _ = run.finir()
                resultat = json.loads(sortie)
                if perdue:
                    self.assertEqual((statut, erreurs), (2, ILLISIBLE + echec))
                    self.assertEqual(resultat, {"erreur": ILLISIBLE.decode().strip(), "statut": 2})
                else:
                    self.assertEqual((statut, erreurs, resultat["statut"]), (73, echec, 73))
                    self.assertEqual(resultat["duree_s"], 3)

    def test_limite_de_taille(self):
        """A log that outgrows the user's file size limit (as a full disk
        would stop it): its failure is told, status 73, and the report is
        whole; the signal the kernel sends with the failure does not end the
        program. The log drops the part of a line it was left with and ends
        with the note that it could not be written further, where that fits;
        its analysis says so, not a machine that stopped (a power cut)."""
        if WINE:
            self.skipTest("the file size limit is Linux's")
        marque = b"# ecriture impossible\n"
        # A timed test, then a rundown; the limits leave room for the note
        # but not for the reading's line, then for neither.
        cas = [("test", ["-d", "3"], 200, True), ("decharge", ["-d", "3", "--jusqua", "0"], 311, True),
               ("sansPlace", ["-d", "3"], 170, False), ("noteCoupee", ["-d", "3", "--jusqua", "0"], 300, False)]
        for nom, arguments, limite, notee in cas:
            with self.subTest(nom):
                with BatterieSimulee(70) as batterie:
                    processus = subprocess.run(commande(batterie, *arguments, "-n", "-c", "0", "-j", self.chemin,
                                                        avant=["prlimit", "--fsize=%d" % limite]),
                                               stdin=subprocess.DEVNULL, capture_output=True, timeout=DELAI_MAX,
                                               check=False)
                self.assertEqual((processus.returncode, flux_erreurs(processus.stderr)),
                                 (73, b"Erreur d'ecriture du journal %s : File too large\n" % self.chemin.encode()))
                if "--jusqua" not in arguments:
                    self.assertRegex(lignes(processus.stdout),
                                     rapport_sans_invite(3, 70, 0, b"ENVIRON 5 minutes") + b"\\Z")
                with open(self.chemin, "rb") as f:
                    texte = f.read()
                self.assertLessEqual(len(texte), limite)
                self.assertTrue(texte.endswith(b"\n"), texte)
                self.assertEqual(texte.endswith(marque), notee, texte)
                statut, sortie, erreurs = analyser(self, "--analyser", self.chemin)
                self.assertEqual((statut, erreurs), (0, b""))
                self.assertNotIn(b"coupure", sortie)
                if notee:
                    self.assertRegex(sortie, rb"\nFin : journal interrompu apres 0 h 00 min 0\d s : son ecriture a "
                                             rb"echoue \(disque plein \?\), la suite de la decharge n'y est pas ; la "
                                             rb"jauge indiquait 70 %.*\n")
                    statut, sortie, _ = analyser(self, "--analyser", self.chemin, "--json")
                    self.assertEqual((statut, json.loads(sortie)["fin"], json.loads(sortie)["ligne_coupee"]),
                                     (0, "ecriture", None))

    def test_disque_libere_pendant_l_invite(self):
        """The log's file system is full when the program starts and has room
        again once the duration is typed: the log is whole, header first."""
        if WINE:
            self.skipTest("a file system mounted in the program's namespace")
        montage = os.path.join(self.dossier, "montage")
        os.mkdir(montage)
        remplir = 'mount -t tmpfs -o size=64k tmpfs "$0" && head -c 1M /dev/zero > "$0/plein" 2>/dev/null; exec "$@"'
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "-c", "0", "-j", os.path.join(montage, "journal.csv"),
                            avant=["sh", "-c", remplir, montage])
            run.attendre(re.escape(PROMPT))
            # The mount is the program's own: seen through its root.
            vu = "/proc/%d/root%s" % (run.processus.pid, montage)
            os.remove(os.path.join(vu, "plein"))
            run.ecrire(b"2\n")
            run.attendre(re.escape(ATTENTE))
            with open(os.path.join(vu, "journal.csv"), encoding="ascii") as f:
                texte = f.read()
            statut, _, erreurs, _ = run.finir()
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertTrue(texte.startswith("t_s,pourcentage,"), texte)
        self.assertEqual(texte.count("\n"), 1 + 3, texte)

    def test_graphique_d_un_journal_en_tube(self):
        """The log goes to a named pipe: the chart comes from what the run
        kept, not from reading the pipe again (which would wait forever)."""
        if WINE:
            self.skipTest("a named pipe of the system's own")
        tube = os.path.join(self.dossier, "tube")
        os.mkfifo(tube)
        graphique = os.path.join(self.dossier, "c.svg")
        lecteur = subprocess.Popen(["cat", tube], stdout=subprocess.PIPE)
        with BatterieSimulee(70) as batterie:
            statut, _, erreurs = executer_sans_entree(self, batterie, "-d", "3", "--jusqua", "0", "-n", "-c", "0",
                                                      "-j", tube, "--graphique", graphique)
        lu = lecteur.communicate(timeout=DELAI_MAX)[0].decode("ascii")
        self.assertEqual((statut, erreurs), (0, b""))
        verifier_graphique(self, graphique, list(csv.DictReader(lu.splitlines())))

    def test_disque_plein_ne_laisse_rien(self):
        """A log whose header finds the disk full: status 73, and no empty
        file left behind that would pass for a log."""
        if WINE:
            self.skipTest("a file system mounted in the program's namespace")
        montage = os.path.join(self.dossier, "montage")
        os.mkdir(montage)
        remplir = ('mount -t tmpfs -o size=64k tmpfs "$0" && head -c 1M /dev/zero > "$0/plein" 2>/dev/null; '
                   '"$@"; statut=$?; ls -A "$0" >&2; exit $statut')
        chemin = os.path.join(montage, "journal.csv")
        with BatterieSimulee(70) as batterie:
            processus = subprocess.run(commande(batterie, "-d", "1", "-n", "-j", chemin,
                                                avant=["sh", "-c", remplir, montage]),
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=DELAI_MAX, check=False)
        self.assertEqual((processus.returncode, flux_erreurs(processus.stderr)),
                         (73, b"Impossible d'ecrire le journal %s : No space left on device\nplein\n"
                          % chemin.encode()))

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
TROP_PEU = b"la jauge n'a pas change assez souvent ; allongez le test"


def dans_l_intervalle(test, sortie, vraie, largeur=1):
    """The true life lies within the interval the block states (the minutes
    are printed whole: half a minute either way), or within largeur times
    its half-width where the gauge's noise is drawn at random: one run in
    twenty then falls outside a true 95 % interval, and the coverage itself
    is the benchmark's to show."""
    pleine = int(re.search(AUTONOMIE, sortie).group(1))
    demi = float(re.search(PRECISION, sortie).group(1).replace(b",", b".")) / 100
    basse = (pleine - 0.5) / (1 + largeur * demi)
    haute = (pleine + 0.5) / (1 - largeur * demi) if largeur * demi < 1 else float("inf")
    test.assertTrue(basse <= vraie <= haute, "%.1f true, %d minutes +- %.1f %% measured" % (vraie, pleine, demi * 100))
    return pleine, demi


class Precis(unittest.TestCase):
    """--precis against a battery that drains in real time at a known power,
    with a gauge that moves in steps."""

    def mesurer(self, batterie, watts, pas, delai=25):
        batterie.decharger(watts, pas, 2)
        # No processor kept busy: the drain is the simulated battery's.
        statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", str(delai), "-p", "-n", "-c", "0",
                                                       limite=delai + DELAI_MAX)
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

    def test_pourcentage_seul(self):
        """A battery that gives its percent alone: the drain in percent per
        hour from its changes, the truth inside the interval; in W too where
        it still gives its full energy."""
        if WINE:
            self.skipTest("Wine reads the charge files only")
        for unite, pleine, pleine_seule in (("charge", PLEINE_PETITE, False),
                                            ("energie", round(PLEINE_PETITE * TENSION / 1e6), True)):
            with self.subTest(unite=unite), BatterieSimulee(60, unite=unite, pleine=pleine) as batterie:
                batterie.pleine_seule = pleine_seule
                # A third of a point a second: four changes or so in 12 s.
                batterie.decharger(5, 10, 1, defaut="pourcentageSeul")
                self.assertFalse(os.path.exists(os.path.join(batterie.dossier, "BAT0", unite + "_now")))
                statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "12", "-p", "-n", "-c", "0",
                                                               limite=12 + DELAI_MAX)
                self.assertEqual((statut, erreurs), (0, b""))
                watts = (rb"Puissance : (\d+,\d) W en moyenne, pour une pleine charge de \d+,\d Wh\n"
                         if pleine_seule else b"")
                trouve = re.search(rb"\nMesure precise : \d+ % en 0 h 00 min, soit (\d+,\d) % par heure a plus ou "
                                   rb"moins (\d+,\d) % \(intervalle de confiance a 95 %\) ; batterie pleine : \d+ h "
                                   rb"\d\d min\n" + watts + rb"Attention : la batterie ne donne que son pourcentage ; la "
                                   rb"mesure suit ses \d+ changements.\n\Z", sortie)
                self.assertTrue(trouve, sortie)
                par_heure, demi = (float(g.replace(b",", b".")) for g in trouve.groups()[:2])
                vrai = 100 * 5 * 1e12 / TENSION / 3600 / PLEINE_PETITE * 3600
                self.assertLessEqual(abs(par_heure - vrai), par_heure * demi / 100 + 0.05 * par_heure, sortie)
                if pleine_seule:
                    self.assertLessEqual(abs(nombre(trouve.group(3)) - 5), 5 * (demi / 100 + 0.05) + 0.05, sortie)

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
            ("sansCompteurs", {}, sans_compteurs,
             b"la batterie ne donne que son pourcentage, qui a change moins de 3 fois ; allongez le test"),
        ]
        for nom, reglages, preparer, raison in cas:
            if WINE and nom == "sansCompteurs":
                continue  # Wine then reports no battery at all
            with self.subTest(nom), BatterieSimulee(60, **reglages) as batterie:
                if preparer:
                    preparer(batterie)
                statut, sortie, _ = executer_sans_entree(self, batterie, "-d", "2", "--precis", "-n", "-c", "0")
                self.assertEqual(statut, 0)
                self.assertTrue(sortie.endswith(b" minutes\nMesure precise impossible : " + raison + b".\n"), sortie)


    def verifier_jauge(self, defaut, unite, delai, refus_vrais=(), largeur=1):
        """A way a real gauge misbehaves, from the model the unit tests and
        the benchmark share: the truth lies inside the interval printed, or
        the refusal gives a true reason (one of refus_vrais)."""
        # Wine reads the first battery's charge files only, gives no battery when one is missing,
        # and turns charge into energy with the voltage of the moment: what the program then
        # sees of a sagging voltage is energy that did not leave the battery.
        if WINE and (unite == "energie" or defaut in ("lectureRatee", "tensionQuiBaisse")):
            self.skipTest("Wine reads the charge files of one battery, at the voltage of the moment")
        with BatterieSimulee(60, unite=unite) as batterie:
            pas = 10_000 if unite == "energie" else 1_000
            batterie.decharger(30, pas, 2, defaut=defaut)
            journal = os.path.join(tempfile.mkdtemp(prefix="journal-"), "journal.csv")
            self.addCleanup(shutil.rmtree, os.path.dirname(journal), ignore_errors=True)
            # No processor kept busy: the drain is the simulated battery's.
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", str(delai), "-p", "-n", "-c", "0",
                                                           "-j", journal, limite=delai + DELAI_MAX)
        self.assertEqual((statut, erreurs), (0, b""))
        refus = re.search(rb"Mesure precise impossible : (.*)\.\n\Z", sortie)
        if refus:
            self.assertIn(refus.group(1), refus_vrais)
            return
        self.assertRegex(sortie, MESURE + rb"Batterie : [^\n]*\n" + AUTONOMIE + PRECISION
                         + rb"(" + re.escape(GROSSIERS) + rb")?\Z")
        pleine, demi = dans_l_intervalle(self, sortie, batterie.autonomie_vraie_min(), largeur)
        print("\n%s: %d minutes +- %.1f %%, %.1f true" % (defaut, pleine, demi * 100,
                                                         batterie.autonomie_vraie_min()), file=sys.stderr)
        if defaut == "lectureRatee":
            # A failed read is a line with empty counters, never the end of the test.
            with open(journal, encoding="ascii") as f:
                lignes_ = list(csv.DictReader(f))
            self.assertTrue(any(ligne["energie_uwh"] == "" for ligne in lignes_), lignes_)

    # One test a fault, each a real-time run: CTest runs them side by side.
    def test_jauge_tension_bruitee(self):
        # Noise drawn at each reading: 95.2 % of such 20-second runs hold the truth in `make bench`.
        self.verifier_jauge("tensionBruitee", "energie", 20, largeur=2)

    def test_jauge_pourcentage(self):
        self.verifier_jauge("pourcentage", "charge", 20, (TROP_PEU,))

    def test_jauge_recalibrage(self):
        self.verifier_jauge("recalibrage", "energie", 40)

    def test_jauge_irreguliere(self):
        self.verifier_jauge("irreguliere", "energie", 40, (TROP_PEU,))

    def test_jauge_lecture_ratee(self):
        self.verifier_jauge("lectureRatee", "energie", 20)

    def test_jauge_tension_qui_baisse(self):
        self.verifier_jauge("tensionQuiBaisse", "charge", 20)

    def test_jauge_deux_batteries(self):
        self.verifier_jauge("deuxBatteries", "energie", 20)

    def test_arret_des_que_assez_precis(self):
        """--precision on a gauge that updates every second: the test stops
        early, says so, and the report counts the seconds actually run."""
        unite = "charge" if WINE else "energie"
        with BatterieSimulee(60, unite=unite) as batterie:
            batterie.decharger(30, 10_000 if unite == "energie" else 1_000, 1)
            # It stops some 28 s in: bounded by the 60 s asked, as the assertions below.
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "60", "--precision", "5", "-n",
                                                           "-c", "0", limite=60 + DELAI_MAX)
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

    def test_arret_des_que_assez_precis_json(self):
        """The same in JSON: the duration asked, the seconds run, the bounds."""
        unite = "charge" if WINE else "energie"
        with BatterieSimulee(60, unite=unite) as batterie:
            batterie.decharger(30, 10_000 if unite == "energie" else 1_000, 1)
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "60", "--precision", "5", "--json",
                                                           "-c", "0", limite=60 + DELAI_MAX)
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertEqual(resultat["duree_s"], 60)
        self.assertLess(resultat["duree_reelle_s"], 60)
        self.assertLessEqual(resultat["precis"]["incertitude_pct"], 5)
        bornes = [resultat["precis"][c] for c in ("puissance_min_w", "puissance_w", "puissance_max_w")]
        self.assertEqual(bornes, sorted(bornes))

    def test_sans_charge(self):
        """--coeurs 0: the machine as it is. The batteries are sampled for the
        whole duration, no processor is kept busy, no warning says so, and the
        log and the precise measurement work as with a load."""
        dossier = tempfile.mkdtemp(prefix="sans-charge-")
        self.addCleanup(shutil.rmtree, dossier, ignore_errors=True)
        journal = os.path.join(dossier, "j.csv")
        unite = "charge" if WINE else "energie"
        with BatterieSimulee(60, unite=unite) as batterie:
            batterie.decharger(15, 10_000 if unite == "energie" else 1_000, 1)
            run = Execution(self, batterie, "-d", "12", "-c", "0", "-p", "--json", "-j", journal)
            statut, sortie, erreurs, cpu = run.finir()
            vraie = batterie.autonomie_vraie_min()
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertEqual((resultat["coeurs"], resultat["duree_reelle_s"]), (0, 12))
        self.assertLess(resultat["cpu_s"], 0.05 * 12)
        if cpu is not None:  # the whole process, sampler included
            self.assertLess(cpu, 0.05 * 12)
        precis = resultat["precis"]
        self.assertLessEqual(precis["autonomie_pleine_min_min"], vraie)
        self.assertGreaterEqual(precis["autonomie_pleine_max_min"], vraie)
        with open(journal, encoding="ascii") as f:
            self.assertGreaterEqual(len(f.readlines()), 1 + 12)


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
            self.assertEqual((objet["version"], objet["secteur"], len(objet["batteries"])), ("1.2.0", secteur, 1))
            b = objet["batteries"][0]
            self.assertEqual(len(b), 17)
            self.assertEqual((b["statut"], b["pourcentage"]), ("en_charge" if secteur else "en_decharge", 62))
            if WINE:
                self.assertEqual((b["nom"], b["energie_uwh"], b["pleine_uwh"], b["charge_uah"], b["sante_pct"]),
                                 (None, 28_272_000, 45_600_000, None, None))
            else:
                self.assertEqual((b["nom"], b["modele"], b["charge_uah"], b["pleine_uah"], b["origine_uah"],
                                  b["energie_uwh"], b["sante_pct"], b["cycles"], b["tension_uv"]),
                                 ("BAT0", "5B10\\xE8\x1b", 2_480_000, 4_000_000, 4_400_000, None, 90.9, 300,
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
        self.assertEqual(objet["batteries"][1]["serie"], "\\xFF\\xFE")

    def test_noms_qui_ne_different_que_par_des_octets_non_utf8(self):
        """Two batteries whose names differ only in bytes that are not UTF-8:
        two names in the JSON and two sets of series in the metrics, each
        series once (node_exporter drops a file that repeats one)."""
        if WINE:
            self.skipTest("Wine reads BAT0 alone")
        metriques = os.path.join(tempfile.mkdtemp(prefix="etat-"), "etat.prom")
        self.addCleanup(shutil.rmtree, os.path.dirname(metriques), ignore_errors=True)
        with BatterieSimulee(50, unite="energie") as batterie:
            for nom in (b"BAT\xff", b"BAT\xfe"):
                ecrire_attributs(batterie.dossier, os.fsdecode(nom), {
                    "type": b"Battery", "status": b"Discharging", "charge_now": b"2000000",
                    "charge_full": b"4000000", "voltage_now": b"12000000"})
            statut, objet, erreurs = self.etat(batterie, "--json", "--metriques", metriques)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertEqual(sorted(b["nom"] for b in objet["batteries"]), ["BAT0", "BAT\\xFE", "BAT\\xFF"])
        with open(metriques, "rb") as f:
            lignes_ = [ligne.rsplit(b" ", 1)[0] for ligne in f.read().splitlines() if not ligne.startswith(b"#")]
        self.assertEqual(len(lignes_), len(set(lignes_)), lignes_)
        self.assertIn(b'autonomie_etat_jauge_ratio{batterie="BAT\\\\xFF"}', lignes_)
        self.assertIn(b'autonomie_etat_jauge_ratio{batterie="BAT\\\\xFE"}', lignes_)

    def test_sans_batterie(self):
        """The message and status 2; the JSON says there is none."""
        with BatterieSimulee(batterie=False) as batterie:
            texte = self.etat(batterie)
            statut, objet, erreurs = self.etat(batterie, "--json")
        self.assertEqual(texte, (2, b"", SANS_BATTERIE))
        self.assertEqual((statut, erreurs), (2, SANS_BATTERIE))
        self.assertEqual(objet, {"version": "1.2.0", "secteur": False, "batteries": []})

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
                run = Execution(self, batterie, "-d", "2", "-c", "0")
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


def bibliotheque_veille():
    """The simulated sleep, preloaded into the program: $AUTONOMIE_VEILLE_SIMULEE,
    or build/ of this checkout."""
    racine = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    chemin = (os.environ.get("AUTONOMIE_VEILLE_SIMULEE")
              or os.path.join(racine, "build", "tests", "libveille_simulee.so"))
    if not os.path.exists(chemin):
        raise RuntimeError("%s is not built: the simulated sleep comes from it (make build)" % chemin)
    return chemin



def preparer_sommeil(test):
    """A folder for the log and the clock shim's offset (none yet), and the
    command's prefix that preloads the shim: (folder, log, offset, prefix)."""
    if WINE:
        test.skipTest("the simulated sleep is a Linux library")
    dossier = tempfile.mkdtemp(prefix="veille-")
    test.addCleanup(shutil.rmtree, dossier, ignore_errors=True)
    decalage = os.path.join(dossier, "veille")
    with open(decalage, "w", encoding="ascii") as f:
        f.write("0\n")
    avant = ["env", "LD_PRELOAD=" + bibliotheque_veille(), "AUTONOMIE_VEILLE=" + decalage,
             # A sanitized build wants its runtime first; the library needs none.
             "ASAN_OPTIONS=" + os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"]
    return dossier, os.path.join(dossier, "journal.csv"), decalage, avant


class Veille(unittest.TestCase):
    """A test the machine slept through, simulated: the program stopped, the
    battery drained meanwhile, and the clock that counts sleep gone 7 min 12 s
    ahead of the one that does not, as a closed lid leaves them."""

    SOMMEIL = 432

    def dormir_pendant(self, *options):
        """A 10 s test without load that sleeps after its second reading;
        returns (status, stdout, stderr, the log's lines)."""
        _, journal, decalage, avant = preparer_sommeil(self)
        with BatterieSimulee(70) as batterie:
            run = Execution(self, batterie, "-d", "10", "-n", "-c", "0", "-j", journal, *options, avant=avant)
            attendre_lignes(journal, 3)  # the header and two readings
            run.processus.send_signal(signal.SIGSTOP)
            batterie.fixer(60)
            with open(decalage + ".nouveau", "w", encoding="ascii") as f:
                f.write("%d\n" % self.SOMMEIL)
            os.replace(decalage + ".nouveau", decalage)
            time.sleep(0.2)
            run.processus.send_signal(signal.SIGCONT)
            statut, sortie, erreurs, _ = run.finir()
        with open(journal, encoding="ascii") as f:
            entete = f.readline()
            self.assertTrue(entete.endswith(",veille_s\n"), entete)
            f.seek(0)
            lignes_ = list(csv.DictReader(f))
        # One line tells the sleep, as t_s jumps by it; the others are empty.
        dormies = [l for l in lignes_ if l["veille_s"]]
        self.assertEqual(len(dormies), 1, lignes_)
        self.assertAlmostEqual(float(dormies[0]["veille_s"]), self.SOMMEIL, delta=0.05)
        indice = lignes_.index(dormies[0])
        self.assertGreaterEqual(indice, 2)
        self.assertGreater(float(lignes_[indice]["t_s"]) - float(lignes_[indice - 1]["t_s"]), self.SOMMEIL)
        self.assertLess(float(lignes_[indice - 1]["t_s"]), 10)
        return statut, sortie, erreurs, lignes_

    def test_rapport(self):
        """The report divides the loss by the whole time, sleep included, and
        says after it that the machine slept."""
        statut, sortie, erreurs, lignes_ = self.dormir_pendant()
        self.assertEqual((statut, erreurs), (0, b""))
        ecoule = re.search(rb"La batterie a perdu 10 %en l'espace de (\d+) secondes ;\n", sortie)
        self.assertIsNotNone(ecoule, sortie)
        secondes = int(ecoule.group(1))
        self.assertAlmostEqual(secondes, float(lignes_[-1]["t_s"]), delta=1)
        self.assertGreater(secondes, self.SOMMEIL)
        self.assertLess(secondes, self.SOMMEIL + 10)
        self.assertTrue(sortie.endswith(
            b"DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON %d minutes\n" % estimation(10, secondes)
            + b"Attention : l'ordinateur s'est mis en veille pendant 7 min 12 s ; "
            + b"la perte mesuree compte cette veille.\n"), sortie)

    def test_json(self):
        statut, sortie, erreurs, _ = self.dormir_pendant("--json")
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertAlmostEqual(resultat["veille_s"], self.SOMMEIL, delta=0.05)
        self.assertGreater(resultat["duree_reelle_s"], self.SOMMEIL)
        self.assertEqual(resultat["estimation_minutes"], estimation(10, resultat["duree_reelle_s"]))


    # --veille: a battery that drains awake at 8 W, sleeps 7 h 12 min at
    # about 0,28 W (from 80 % to 76 % of 50 Wh), and drains again.
    DORMI = 25920

    def mesurer_veille(self, *options, dormir=True, au_reveil=None, defaut="aucun"):
        """--veille for the time of the sleep and 15 s awake; returns
        (status, stdout, stderr, the true drain asleep in Wh or None); the
        log's chart is drawn next to it as graphique.svg. au_reveil(run) is
        called as the machine resumes, while the watch still runs; the
        folder of the log is self.dossier."""
        dossier, journal, decalage, avant = preparer_sommeil(self)
        self.dossier = dossier
        vrai = None
        with BatterieSimulee(80, unite="energie") as batterie:
            duree = (self.DORMI if dormir else 0) + 15
            self.graphique = os.path.join(dossier, "graphique.svg")
            run = Execution(self, batterie, "--veille", "-d", str(duree), "-j", journal, "--graphique", self.graphique,
                            *options, avant=avant)
            batterie.decharger(8, 1000, 0.5, defaut=defaut)
            attendre_lignes(journal, 8)
            if dormir:
                run.processus.send_signal(signal.SIGSTOP)
                batterie.arreter()
                avant_sommeil = batterie.niveau_vrai()
                batterie.fixer(76)
                vrai = (avant_sommeil - batterie.niveau_vrai()) / 1e6
                with open(decalage + ".nouveau", "w", encoding="ascii") as f:
                    f.write("%d\n" % self.DORMI)
                os.replace(decalage + ".nouveau", decalage)
                batterie.decharger(8, 1000, 0.5, defaut=defaut)
                run.processus.send_signal(signal.SIGCONT)
                if au_reveil is not None:
                    au_reveil(run)
            statut, sortie, erreurs, _ = run.finir()
        return statut, sortie, erreurs, vrai

    def test_veille_mesuree(self):
        """The sleep's line as the machine resumes, its drain within its
        interval of the true one, and the total at the end."""
        statut, sortie, erreurs, vrai = self.mesurer_veille()
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        ligne = re.search(rb"^Veille 1 : 7 h 12 min, de (?:80|79) % a (?:76|75) %, (\d+,\d\d) Wh, soit (\d+,\d\d) W "
                          rb"a plus ou moins (\d+) % ; (\d+,\d) % par heure ; "
                          rb"batterie pleine : (\d+) j (\d+) h en veille\n", sortie, re.M)
        self.assertIsNotNone(ligne, sortie)
        wh, marge = nombre(ligne.group(1)), int(ligne.group(3))
        # Rounded: the Wh to 0,005, the margin to half a point.
        self.assertLessEqual(abs(vrai - wh), wh * (marge + 0.5) / 100 + 0.005, (vrai, sortie))
        self.assertAlmostEqual(nombre(ligne.group(2)), vrai / (self.DORMI / 3600), delta=0.02)
        # The log tells the sleep, and its chart is drawn; its analysis finds
        # the same hole with the same drain, and the drain awake without it.
        self.assertTrue(os.path.getsize(self.graphique) > 0)
        statut, analyse, erreurs = analyser(self, "--analyser", os.path.join(self.dossier, "journal.csv"))
        self.assertEqual((statut, erreurs), (0, b""), analyse)
        self.assertRegex(analyse, rb"\nVeille : de 0 h 00 min a 7 h 12 min \(7 h 12 min \d\d s\), "
                         + re.escape(ligne.group(1)) + rb" Wh, soit 0,\d W a plus ou moins \d+ % \(")
        self.assertRegex(analyse, rb"\nPuissance moyenne : [78],\d W a plus ou moins ")
        self.assertIn(b"\nPuissance moyenne : hors veille,", analyse)
        self.assertRegex(sortie, rb"\nTotal : 1 veille, 7 h 12 min, \d+,\d\d Wh, soit \d+,\d\d W en moyenne "
                         rb"\(de \d+,\d\d W a \d+,\d\d W\)\n$")

    def test_veille_json(self):
        statut, sortie, erreurs, vrai = self.mesurer_veille("--json")
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertEqual(len(resultat["veilles"]), 1, resultat)
        veille = resultat["veilles"][0]
        self.assertEqual(set(veille), {"debut_s", "fin_s", "duree_s", "pourcentage_par_heure", "pourcentage_par_heure_min",
                                       "pourcentage_par_heure_max", "energie_wh", "puissance_w", "puissance_min_w",
                                       "puissance_max_w"})
        self.assertLessEqual(veille["pourcentage_par_heure_min"], veille["pourcentage_par_heure"])
        self.assertLessEqual(veille["pourcentage_par_heure"], veille["pourcentage_par_heure_max"])
        heures = veille["duree_s"] / 3600
        self.assertLessEqual(veille["puissance_min_w"] * heures, vrai)
        self.assertLessEqual(vrai, veille["puissance_max_w"] * heures)

    def test_veille_pourcentage_seul(self):
        """A battery that gives its percent alone: the sleep in percent per
        hour, its bounds around the truth though the percent never changed
        in the seconds awake, no Wh; the total and the JSON likewise."""
        statut, sortie, erreurs, vrai = self.mesurer_veille(defaut="pourcentageSeul")
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        ligne = re.search(rb"^Veille 1 : 7 h 12 min, de (?:80|79) % a (?:76|75) %, (\d+,\d) % par heure \(de (\d+,\d) a (\d+,\d)\) ; "
                          rb"batterie pleine : \d+ j \d+ h en veille\n", sortie, re.M)
        self.assertIsNotNone(ligne, sortie)
        par_heure, bas, haut = (nombre(g) for g in ligne.groups())
        vrai_par_heure = 100 * vrai / (ENERGIE_PLEINE / 1e6) / (self.DORMI / 3600)
        self.assertLessEqual(bas - 0.05, vrai_par_heure)
        self.assertLessEqual(vrai_par_heure, haut + 0.05)
        self.assertAlmostEqual(par_heure, 4 / (self.DORMI / 3600), delta=0.05)
        self.assertNotIn(b" Wh", sortie)
        self.assertRegex(sortie, rb"\nTotal : 1 veille, 7 h 12 min, \d+,\d % par heure en moyenne\n$")
        statut, sortie, erreurs, _ = self.mesurer_veille("--json", defaut="pourcentageSeul")
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        veille, = json.loads(sortie)["veilles"]
        self.assertEqual((veille["energie_wh"], veille["puissance_w"]), (None, None))
        self.assertLessEqual(veille["pourcentage_par_heure_min"], vrai_par_heure)
        self.assertGreaterEqual(veille["pourcentage_par_heure_max"], vrai_par_heure)

    def test_sans_veille(self):
        statut, sortie, erreurs, _ = self.mesurer_veille(dormir=False)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertIn(b"\nAucune mise en veille pendant la mesure.\n", sortie)
        self.assertNotIn(b"Veille 1", sortie)

    def test_metriques(self):
        """--metriques: the file is there as soon as the sleep is said, the
        watch still running, and again at the end with its status; the
        drain's interval holds the truth; promtool and node_exporter read it."""
        chemin = os.path.join(tempfile.mkdtemp(prefix="metriques-"), "veille.prom")
        self.addCleanup(shutil.rmtree, os.path.dirname(chemin), ignore_errors=True)
        vues = {}

        def au_reveil(run):
            run.attendre(rb"\nVeille 1 : ")
            limite = time.monotonic() + DELAI_MAX
            while not os.path.exists(chemin):
                self.assertLess(time.monotonic(), limite, "no metrics after the sleep was said")
                time.sleep(0.05)
            self.assertIsNone(run.processus.poll(), "the watch ended before its figures came")
            with open(chemin, encoding="utf-8") as f:
                vues["reveil"] = lire_metriques(f.read())

        statut, sortie, erreurs, vrai = self.mesurer_veille("--metriques", chemin, au_reveil=au_reveil)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertRegex(sortie, rb"\nTotal : 1 veille, 7 h 12 min, ")
        verifier_promtool(self, chemin)
        with open(chemin, encoding="utf-8") as f:
            fin = lire_metriques(f.read())
        reveil = vues["reveil"]
        self.assertEqual((reveil["autonomie_veille_en_cours"], reveil["autonomie_veille_nombre"]), (1, 1), reveil)
        self.assertNotIn("autonomie_veille_statut_sortie", reveil)
        self.assertEqual((fin["autonomie_veille_statut_sortie"], fin["autonomie_veille_en_cours"]), (0, 0), fin)
        for s in (reveil, fin):
            self.assertEqual((s["autonomie_veille_nombre"], s["autonomie_veille_mesurees"]), (1, 1), s)
            self.assertAlmostEqual(s["autonomie_veille_sommeil_seconds"], self.DORMI, delta=2)
            # The true drain within the interval, in joules.
            self.assertLessEqual(s["autonomie_veille_consommee_min_joules"], vrai * 3600, s)
            self.assertLessEqual(vrai * 3600, s["autonomie_veille_consommee_max_joules"], s)
            self.assertLessEqual(s["autonomie_veille_puissance_min_watts"], s["autonomie_veille_puissance_watts"])
            self.assertLessEqual(s["autonomie_veille_puissance_watts"], s["autonomie_veille_puissance_max_watts"])
            self.assertAlmostEqual(s["autonomie_veille_puissance_watts"], vrai / (self.DORMI / 3600), delta=0.02)
            # 4 points of a 50 Wh battery in 7,2 h, or so.
            self.assertAlmostEqual(s["autonomie_veille_perte_ratio_par_heure"], 0.04 / 7.2, delta=0.002)
            self.assertAlmostEqual(s["autonomie_veille_pleine_seconds"],
                                   3600 / s["autonomie_veille_perte_ratio_par_heure"], delta=1)
            self.assertLess(abs(s["autonomie_veille_fin_timestamp_seconds"] - time.time()), 60)
        self.assertGreater(fin["autonomie_veille_duree_seconds"], self.DORMI)
        self.assertGreaterEqual(fin["autonomie_veille_duree_seconds"], reveil["autonomie_veille_duree_seconds"])
        self.assertEqual(fin["autonomie_veille_consommee_joules"], reveil["autonomie_veille_consommee_joules"])
        servies = lire_metriques(lire_par_node_exporter(self, os.path.dirname(chemin)))
        for nom, valeur in fin.items():
            self.assertAlmostEqual(servies[nom], valeur, delta=1e-9 * max(1, abs(valeur)), msg=nom)

    def test_metriques_impossibles(self):
        """Figures that cannot be written: said once, the watch goes on and
        says its sleep and total, and the status is 73."""
        chemin = os.path.join(tempfile.gettempdir(), "autonomie-absent-%d" % os.getpid(), "veille.prom")
        statut, sortie, erreurs, _ = self.mesurer_veille("--metriques", chemin)
        self.assertEqual(statut, 73, sortie)
        self.assertEqual(erreurs, b"Impossible d'ecrire les metriques %s : No such file or directory\n"
                         % chemin.encode())
        self.assertRegex(sortie, rb"\nVeille 1 : 7 h 12 min, [^\n]*\nTotal : 1 veille, 7 h 12 min, [^\n]*\n\Z")
        self.assertFalse(os.path.exists(os.path.dirname(chemin)))

    def test_entree_terminee(self):
        """Without --duree, a standard input that has ended can never give
        Entree: said once, and the watch goes on until a signal (status 0).
        With --duree, nothing is said."""
        note = b"Entree standard fermee : la mesure continue jusqu'a Ctrl+C ou SIGTERM.\n"
        cas = [("the null device", subprocess.DEVNULL, (), note),
               ("a pipe closed at once", subprocess.PIPE, (), note),
               ("the null device with --duree", subprocess.DEVNULL, ("-d", "2"), b"")]
        for quoi, entree, options, attendues in cas:
            if WINE and entree == subprocess.PIPE:
                continue  # Wine's PeekNamedPipe answers ERROR_NOT_SUPPORTED on a Unix pipe, open or closed
            with self.subTest(quoi), BatterieSimulee(80, unite="energie") as batterie:
                run = Execution(self, batterie, "--veille", *options, entree=entree)
                if run.processus.stdin is not None:
                    run.processus.stdin.close()
                run.attendre(rb"Ctrl\+C (?:termine la mesure|la termine avant)\.\n")
                if not options:
                    time.sleep(2.5)  # a few readings: said once, not at each
                    run.processus.send_signal(signal.SIGINT)
                statut, sortie, erreurs, _ = run.finir()
                self.assertEqual((statut, erreurs), (0, attendues), sortie)
                self.assertIn(b"\nAucune mise en veille pendant la mesure.\n", sortie)

    def test_arret_par_signal(self):
        """Ctrl+C ends the watch with its summary, not the program."""
        with BatterieSimulee(80, unite="energie") as batterie:
            run = Execution(self, batterie, "--veille")
            run.attendre(rb"Entree ou Ctrl\+C termine la mesure\.\n")
            time.sleep(1.5)
            run.processus.send_signal(signal.SIGINT)
            statut, sortie, erreurs, _ = run.finir()
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertIn(b"\nAucune mise en veille pendant la mesure.\n", sortie)


# A small battery that loses a point a second at 15 W, its gauge moving in
# 100 uAh steps (a quarter point) twice a second: 10 points in about 10 s.
WATTS = 15
PLEINE_PETITE = round(100 * WATTS * 1e12 / TENSION / 3600)  # uAh
# As version 1.1 wrote it; what version 1.2 adds follows it.
ENTETE_DECHARGE = ("t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,"
                   "pleine_uwh,pleine_uah,jusqua_pct,duree_s")
CHANGEES = b"Les batteries ont change pendant le test : impossible d'estimer l'autonomie.\n"


def petite_batterie(pourcentage=60):
    return BatterieSimulee(pourcentage, unite="charge", pleine=PLEINE_PETITE)


def lire_journal(chemin):
    with open(chemin, newline="", encoding="ascii") as f:
        return list(csv.DictReader(f.read().splitlines()))


def compteur(ligne, nom):
    """A counter of a log's line, in whichever unit the batteries count."""
    for colonne in ("%s_uwh" % nom, "%s_uah" % nom):
        if ligne.get(colonne):
            return float(ligne[colonne])
    return None


def debut_de_decharge(jusqua, avant):
    return re.escape(b"Execution du test jusqu'a %d %% de batterie\n" % jusqua
                     + b"Pourcentage de la batterie avant le debut du test : %d %%\n" % avant
                     + b"Le test va s'executer jusqu'a %d %% de batterie\n" % jusqua) + HEURE


RAPPORT_DE_DECHARGE = (rb"La batterie a perdu (?P<perte>\d+) %en l'espace de (?P<secondes>\d+) secondes ;\n" + HEURE
                       + rb"DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON (?P<estimation>\d+) minutes\n"
                       rb"Decharge mesuree : de (?P<a>\d+) % a (?P<b>\d+) % en 0 h 00 min, (?P<e>\d+,\d{3}) Wh "
                       rb"consommes, soit (?P<w>\d+,\d) W en moyenne\n"
                       rb"AUTONOMIE REELLE : (?P<m>\d+) minutes de 100 % a 0 % a ce regime\n")


def analyser(test, *arguments):
    """A run on a machine with no battery at all, which an analysis does not need."""
    with BatterieSimulee(batterie=False) as sans_batterie:
        return executer_sans_entree(test, sans_batterie, *arguments)


def analyser_avant(test, limite, *arguments):
    """The same, which must end within limite seconds."""
    with BatterieSimulee(batterie=False) as sans_batterie:
        return executer_sans_entree(test, sans_batterie, *arguments, limite=limite)


def nombre(octets):
    return float(octets.replace(b",", b"."))


def estimation(perte, secondes):
    return 100 // (perte + 1) * secondes // 60


class Decharge(unittest.TestCase):
    """--jusqua against a small battery draining fast: the report, the log
    and its analysis agree."""

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="decharge-")
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)
        self.journal = os.path.join(self.dossier, "decharge.csv")

    def lancer(self, batterie, *options):
        """A rundown whose battery starts draining as the load begins."""
        if os.path.exists(self.journal):
            os.remove(self.journal)  # the last run's would answer the wait for the load
        # No processor kept busy: the drain is the simulated battery's.
        run = Execution(self, batterie, "-c", "0", "-j", self.journal, *options)
        attendre_lignes(self.journal, 2)
        batterie.decharger(WATTS, 100, 0.5)
        return run

    def analyser(self, *options):
        return analyser(self, "--analyser", self.journal, *options)

    def test_jusqu_au_seuil(self):
        graphique = os.path.join(self.dossier, "decharge.svg")
        with petite_batterie() as batterie:
            statut, sortie, erreurs, _ = self.lancer(batterie, "--jusqua", "50", "-n", "--graphique",
                                                     graphique).finir()
        self.assertEqual((statut, erreurs), (0, b""))
        trouve = re.fullmatch(debut_de_decharge(50, 60) + RAPPORT_DE_DECHARGE, sortie)
        self.assertIsNotNone(trouve, sortie)
        perte, secondes, a, b = (int(trouve.group(n)) for n in ("perte", "secondes", "a", "b"))
        # Stopped at the threshold, a point a second; the report agrees with itself.
        self.assertEqual(a, 60)
        self.assertTrue(48 <= b <= 50, b)
        self.assertEqual(perte, a - b)
        self.assertTrue(7 <= secondes <= 16, secondes)
        self.assertEqual(int(trouve.group("estimation")), estimation(perte, secondes))
        watts = nombre(trouve.group("w"))
        self.assertLess(abs(watts - WATTS) / WATTS, 0.2, watts)
        self.assertLess(abs(nombre(trouve.group("e")) - watts * secondes / 3600), 0.01)
        self.assertTrue(1 <= int(trouve.group("m")) <= 2)  # 100 s at this power
        # The log: the rundown's columns, up to the threshold.
        with open(self.journal, encoding="ascii") as f:
            self.assertEqual(f.readline().strip(), ENTETE_DECHARGE + ",arret,tension_charge_uv,granularite_uwh,veille_s")
        lignes_ = lire_journal(self.journal)
        self.assertEqual({(l["jusqua_pct"], l["duree_s"]) for l in lignes_}, {("50", "")})
        self.assertLessEqual(int(lignes_[-1]["pourcentage"]), 50)
        self.assertTrue(all(int(l["pourcentage"]) > 50 for l in lignes_[:-2]), lignes_)
        self.assertAlmostEqual(float(lignes_[-1]["t_s"]), secondes, delta=1)
        self.assertEqual(compteur(lignes_[0], "pleine"), compteur(lignes_[-1], "pleine"))

        statut, analyse, erreurs = self.analyser()
        self.assertEqual((statut, erreurs), (0, b""))
        trouve = re.fullmatch(
            rb"Journal : (\d+) releves sur 0 h 00 min \d\d s\n"
            rb"Decharge mesuree : de 60 % a (\d+) % en 0 h 00 min \d\d s, \d,\d{3} Wh consommes\n"
            rb"Puissance moyenne : (\d+,\d) W a plus ou moins \d+,\d % \(intervalle de confiance a 95 %, droite des "
            rb"moindres carres sur \d+ s entre deux mises a jour de la jauge, comme --precis\)\n"
            rb"Ecart a la droite : (\d+,\d\d) % de la pleine charge au plus, a 0 h 00 min \d\d s\n"
            rb"Pleine charge : 0,4 Wh\n"
            rb"Fin : seuil de 50 % atteint apres 0 h 00 min \d\d s\n", analyse)
        self.assertIsNotNone(trouve, analyse)
        self.assertEqual(int(trouve.group(1)), len(lignes_))
        self.assertEqual(int(trouve.group(2)), int(lignes_[-1]["pourcentage"]))
        self.assertLess(abs(nombre(trouve.group(3)) - WATTS) / WATTS, 0.1, analyse)
        self.assertLess(nombre(trouve.group(4)), 2.0)
        print("\n%s" % analyse.decode(), file=sys.stderr)

        statut, objet, _ = self.analyser("--json")
        self.assertEqual(statut, 0)
        resultat = json.loads(objet)
        self.assertEqual((resultat["fin"], resultat["jusqua"], resultat["releves"], resultat["statut"]),
                         ("seuil", 50, len(lignes_), 0))
        self.assertAlmostEqual(resultat["precis"]["puissance_w"], WATTS, delta=WATTS * 0.1)
        # The chart the run drew, rendered: the charge where the log puts it.
        verifier_graphique(self, graphique, lignes_)

    def test_json_et_duree(self):
        """In JSON, and --duree first: the lines give the duration as a timed
        test's do, the block follows."""
        with petite_batterie() as batterie:
            statut, sortie, erreurs, _ = self.lancer(batterie, "--jusqua", "5", "--duree", "3", "-n").finir()
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertRegex(sortie, b"\\A" + re.escape(b"Execution du test pour une duree de 3 seconde\n"
                                                    b"Pourcentage de la batterie avant le debut du test : 60 %\n"
                                                    b"Le test va s'executer pendant 3 secondes\n")
                         + HEURE + rb"La batterie a perdu \d %en l'espace de 3 secondes ;\n" + HEURE
                         + rb"DUREE [^\n]*\nDecharge mesuree : de 60 % a 5\d % en 0 h 00 min, [^\n]*\n"
                         rb"AUTONOMIE REELLE : \d+ minutes de 100 % a 0 % a ce regime\n\Z")
        self.assertEqual(lire_journal(self.journal)[-1]["duree_s"], "3")
        statut, analyse, _ = self.analyser()
        self.assertEqual(statut, 0)
        self.assertRegex(analyse, rb"\nFin : duree prevue atteinte apres 0 h 00 min 03 s\n\Z")

        with petite_batterie() as batterie:
            statut, sortie, erreurs, _ = self.lancer(batterie, "--jusqua", "55", "--json").finir()
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        decharge = resultat["decharge"]
        self.assertEqual((resultat["jusqua"], resultat["statut"], decharge["pourcentage_debut"]), (55, 0, 60))
        self.assertEqual(decharge["pourcentage_fin"], resultat["pourcentage_apres"])
        self.assertEqual(resultat["perte_points"], 60 - resultat["pourcentage_apres"])
        # No duration was asked: the seconds run are the report's.
        self.assertIsNone(resultat["duree_s"])
        self.assertEqual(resultat["duree_reelle_s"], round(decharge["duree_s"]))
        self.assertEqual(resultat["estimation_minutes"],
                         estimation(resultat["perte_points"], resultat["duree_reelle_s"]))
        self.assertAlmostEqual(decharge["puissance_w"], WATTS, delta=WATTS * 0.2)
        self.assertAlmostEqual(decharge["autonomie_reelle_min"], 100 / 60, delta=0.4)

    def test_ce_qui_arrete_tout_de_suite(self):
        """A charger, a battery taken out, another battery: the rundown ends
        at the next reading with the timed test's messages, and its log reads."""

        def secteur(batterie):
            batterie.fixer(56, secteur=True)

        def retiree(batterie):
            batterie.fixer(0, batterie=False)

        def remplacee(batterie):
            os.rename(os.path.join(batterie.dossier, "BAT0"), os.path.join(batterie.dossier, "BAT9"))
        cas = [
            ("secteur", secteur, 0, SECTEUR, rb"La batterie a perdu \d %en l'espace de \d+ secondes ;\n" + HEURE
             + rb"DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON \d+ minutes\n",
             b"Fin : chargeur branche apres"),
            ("retiree", retiree, 2, ILLISIBLE, b"", b"Fin : batterie illisible ou retiree apres"),
            ("remplacee", remplacee, 2, CHANGEES, b"", b"Fin : batteries changees apres"),
        ]
        for nom, changer, attendu, message, fin, analyse_attendue in cas:
            if WINE and nom == "remplacee":
                continue  # Wine shows no battery device
            with self.subTest(nom), petite_batterie() as batterie:
                run = self.lancer(batterie, "--jusqua", "0", "-n")
                attendre_lignes(self.journal, 4)
                debut = time.monotonic()
                changer(batterie)
                statut, sortie, erreurs, _ = run.finir()
                self.assertLess(time.monotonic() - debut, 5)  # not at 0 %, a minute later
                self.assertEqual((statut, erreurs), (attendu, message))
                self.assertRegex(sortie, b"\\A" + debut_de_decharge(0, 60) + fin + b"\\Z")
                statut, analyse, _ = self.analyser()
                self.assertEqual(statut, 0)
                if analyse_attendue:
                    self.assertIn(analyse_attendue, analyse)

    def test_seuil_deja_atteint(self):
        """A threshold the battery is at already: said at once, no load, no
        log, status 64."""
        with petite_batterie(60) as batterie:
            for seuil in ("60", "70"):
                with self.subTest(seuil):
                    statut, sortie, erreurs = executer_sans_entree(self, batterie, "--jusqua", seuil, "-j",
                                                                   self.journal, "-n")
                    self.assertEqual((statut, sortie), (64, b""))
                    self.assertEqual(erreurs, b"La batterie est a 60 %% : le seuil de %s %% de --jusqua est deja "
                                     b"atteint, rien a mesurer.\n" % seuil.encode())
                    self.assertFalse(os.path.exists(self.journal))

    def test_tue_pendant_la_decharge(self):
        """kill -9 mid-way: the log reads, and tells the stop and what the
        gauge still held."""
        with petite_batterie() as batterie:
            run = self.lancer(batterie, "--jusqua", "0")
            attendre_lignes(self.journal, 6)
            run.processus.kill()
            run.processus.wait()
        dernier = lire_journal(self.journal)[-1]
        statut, analyse, erreurs = self.analyser()
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertRegex(analyse, rb"\nFin : arret en decharge apres 0 h 00 min 0\d s \(machine eteinte ou programme "
                         rb"interrompu\) ; la jauge indiquait encore %d %% \(0,\d{3} Wh\) : la reserve a l'arret\n\Z"
                         % int(dernier["pourcentage"]))


# Where a chart's curve is: the colours it is drawn in.
COULEUR_CHARGE = (0x1F, 0x5F, 0xBF)


def graduations(racine, identifiant, attribut):
    """The ticks of an axis: (pixel, value) for each, from its marks and labels."""
    groupe = racine.find(".//{http://www.w3.org/2000/svg}g[@id='%s']" % identifiant)
    enfants = list(groupe)
    return [(float(trait.get(attribut)), float(texte.text.replace(",", ".")))
            for trait, texte in zip(enfants[::2], enfants[1::2])]


def echelle(test, ticks):
    """pixel = a + b × value, from the ticks, which must agree with it."""
    (p0, v0), (p1, v1) = ticks[0], ticks[-1]
    b = (p1 - p0) / (v1 - v0)
    for p, v in ticks:
        test.assertAlmostEqual(p, p0 + b * (v - v0), delta=0.05)
    return lambda v: p0 + b * (v - v0)


def distance_au_segment(x, y, a, b):
    (xa, ya), (xb, yb) = a, b
    dx, dy = xb - xa, yb - ya
    longueur = dx * dx + dy * dy
    t = 0 if longueur == 0 else max(0, min(1, ((x - xa) * dx + (y - ya) * dy) / longueur))
    return ((x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2) ** 0.5


def verifier_graphique(test, chemin, lignes_):
    """Renders the chart with a real SVG renderer and checks, through its own
    ticks, that the charge curve is drawn where the log's readings put it,
    and nowhere else."""
    racine = ET.parse(chemin).getroot()  # well formed
    test.assertEqual((racine.tag, racine.get("version")), ("{http://www.w3.org/2000/svg}svg", "1.1"))
    verifier_textes(test, chemin)
    if shutil.which("rsvg-convert") is None:
        if os.environ.get("CI") == "true":
            test.fail("rsvg-convert is missing (Debian package librsvg2-bin)")
        print("\nrsvg-convert is missing: chart not rendered", file=sys.stderr)
        return
    titres = [t.text for t in racine.iter("{http://www.w3.org/2000/svg}text") if t.text and "Temps (" in t.text]
    unite = {"Temps (s)": 1, "Temps (min)": 60, "Temps (h)": 3600}[titres[0]]
    temps = graduations(racine, "axe-temps", "x1")
    charge = graduations(racine, "axe-charge", "y1")
    vers_x, vers_y = echelle(test, temps), echelle(test, charge)
    png = chemin + ".png"
    subprocess.run(["rsvg-convert", "-o", png, chemin], check=True, timeout=DELAI_MAX)
    image = image_png.lire(png)

    def proche(couleur):
        return all(abs(c - r) <= 40 for c, r in zip(couleur, COULEUR_CHARGE))
    pleine = compteur(lignes_[-1], "pleine")
    attendus = [(vers_x(float(l["t_s"]) / unite), vers_y(100 * compteur(l, "energie") / pleine
                                                         if compteur(l, "energie") is not None else
                                                         100 * compteur(l, "charge") / pleine))
                for l in lignes_]
    for x, y in attendus:
        voisins = [(i, j) for i in range(round(x) - 2, round(x) + 3) for j in range(round(y) - 2, round(y) + 3)]
        test.assertTrue(any(proche(image.pixel(i, j)) for i, j in voisins), "no curve at (%.1f, %.1f)" % (x, y))
    # Inside the plot, the curve's colour only along the readings.
    x0, x1 = sorted((temps[0][0], temps[-1][0]))
    y0, y1 = sorted((charge[0][0], charge[-1][0]))
    segments = list(zip(attendus, attendus[1:])) or [(attendus[0], attendus[0])]
    egares = [(i, j) for j in range(int(y0) + 1, int(y1)) for i in range(int(x0) + 1, int(x1))
              if proche(image.pixel(i, j))
              and min(distance_au_segment(i + 0.5, j + 0.5, a, b) for a, b in segments) > 3]
    test.assertEqual(egares[:10], [])


class Analyse(unittest.TestCase):
    """--analyser on logs the program wrote, cut, and on files that are not logs."""

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="analyse-")
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)

    def ecrire(self, nom, contenu):
        chemin = os.path.join(self.dossier, nom)
        with open(chemin, "wb") as f:
            f.write(contenu)
        return chemin

    def analyser(self, *options):
        return analyser(self, "--analyser", *options)

    def journal_a(self, nom, watts, secondes, phase):
        """A log of ours: 10 mWh steps every 8 s, one reading a second."""
        lignes = [b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,tension_charge_uv,"
                  b"granularite_uwh\n"]
        for t in range(secondes + 1):
            mise_a_jour = max(0.0, phase + 8 * ((t - phase) // 8)) if t >= phase else 0.0
            energie = (30_000_000 - watts * 1e6 / 3600 * mise_a_jour) // 10_000 * 10_000
            lignes.append(b"%d.000,%d,%d,,12000000,,0,,\n" % (t, energie // 500_000, energie))
        return self.ecrire(nom, b"".join(lignes))

    def journal_endormi(self):
        """69 minutes at 25 W, asleep at 1.1 W from 28 min for 12 min 19 s: no
        reading meanwhile, the sleep noted in veille_s; 10 mWh steps every 8 s."""
        debut, fin = 1680, 1680 + 739

        def niveau(t):
            eveille = min(t, debut) + max(0, t - fin)
            endormi = min(max(0, t - debut), fin - debut)
            return 55_000_000 - (25 * eveille + 1.1 * endormi) * 1e6 / 3600

        lignes = [b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,tension_charge_uv,"
                  b"granularite_uwh,veille_s\n"]
        for t in range(69 * 60 + 1):
            if debut < t < fin:
                continue
            mise_a_jour = max(0.0, 1.5 + 8 * ((t - 1.5) // 8)) if t >= 1.5 else 0.0
            energie = niveau(mise_a_jour) // 10_000 * 10_000
            veille = b"%d" % (fin - debut - 1) if t == fin else b""
            lignes.append(b"%d.000,%d,%d,,12000000,,0,,,%s\n" % (t, energie // 600_000, energie, veille))
        return self.ecrire("endormi.csv", b"".join(lignes))

    def test_veille(self):
        journal = self.journal_endormi()
        statut, sortie, erreurs = self.analyser(journal)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertRegex(sortie, rb"\nPuissance moyenne : 25,0 W a plus ou moins \d+,\d % \(")
        self.assertIn(b"\nPuissance moyenne : hors veille, ce qui a ete consomme eveille sur le temps eveille\n", sortie)
        self.assertRegex(sortie, rb"\nVeille : de 0 h 28 min a 0 h 40 min \(12 min 19 s\), 0,2\d Wh, soit 1,\d W a plus "
                         rb"ou moins \d+ % \(\d,\d % par heure\)\n")
        self.assertRegex(sortie, rb"\nPhase 1 : de 0 h 00 min a 0 h 28 min, 25,0 W .*\n"
                         rb"Phase 2 : de 0 h 40 min a 1 h 09 min, 25,0 W ")
        svg = os.path.join(self.dossier, "endormi.svg")
        statut, sortie, erreurs = self.analyser(journal, "--json", "--graphique", svg)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        veilles = json.loads(sortie)["veilles"]
        self.assertEqual(len(veilles), 1)
        veille = veilles[0]
        self.assertEqual(sorted(veille), ["debut_s", "duree_s", "energie_wh", "fin_s", "pourcentage_par_heure",
                                          "pourcentage_par_heure_max", "pourcentage_par_heure_min", "puissance_max_w",
                                          "puissance_min_w", "puissance_w"])
        self.assertEqual((veille["debut_s"], veille["fin_s"], veille["duree_s"]), (1680, 2419, 739))
        vraie = 1.1 * 739 / 3600
        self.assertLessEqual(veille["puissance_min_w"] * 739 / 3600, vraie)
        self.assertGreaterEqual(veille["puissance_max_w"] * 739 / 3600, vraie)
        verifier_textes(self, svg)
        # On the chart: the hole shaded, its drain at its level, and no power
        # curve over it, whose fall there is no awake drain.
        racine = ET.parse(svg).getroot()
        elements = {e.get("id"): e for e in racine.iter() if e.get("id")}
        vers_t = echelle(self, graduations(racine, "axe-temps", "x1"))
        vers_p = echelle(self, graduations(racine, "axe-puissance", "y1"))
        bande = elements["veille-1"]
        x0, x1 = float(bande.get("x")), float(bande.get("x")) + float(bande.get("width"))
        self.assertAlmostEqual(x0, vers_t(1680 / 60), delta=1)
        self.assertAlmostEqual(x1, vers_t(2419 / 60), delta=1)
        self.assertAlmostEqual(float(elements["puissance-veille-1"].get("y1")), vers_p(veille["puissance_w"]), delta=1)
        courbes = [e for nom, e in elements.items() if nom == "puissance" or re.fullmatch(r"puissance-\d+", nom)]
        self.assertEqual(len(courbes), 2)
        for courbe in courbes:
            xs = [float(p.split(",")[0]) for p in courbe.get("points").split()]
            self.assertFalse([x for x in xs if x0 + 1 < x < x1 - 1], courbe.get("id"))

    def test_comparer(self):
        a = self.journal_a("a.csv", 15, 1200, 1.5)
        b = self.journal_a("b.csv", 13.5, 1200, 5.5)
        statut, sortie, erreurs = analyser(self, "--comparer", a, b)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertRegex(sortie, rb"\AA : 15,0 W a plus ou moins \d+,\d % \(" + re.escape(a.encode())
                         + rb", 20 min 00 s\)\nB : 13,5 W a plus ou moins \d+,\d % \(" + re.escape(b.encode())
                         + rb", 20 min 00 s\)\nDifference : B consomme 1,5 W de moins que A \(10,0 %\), a plus ou "
                         rb"moins 0,\d+ W \(intervalle de confiance a 95 %\)\n"
                         rb"Autonomie batterie pleine : \d+ minutes avec A, \d+ minutes avec B\n\Z")
        svg = os.path.join(self.dossier, "c.svg")
        statut, sortie, erreurs = analyser(self, "--comparer", a, b, "--json", "--graphique", svg)
        self.assertEqual((statut, erreurs), (0, b""))
        resultat = json.loads(sortie)
        self.assertTrue(resultat["significative"])
        self.assertLessEqual(resultat["difference_min_w"], -1.5)
        self.assertGreaterEqual(resultat["difference_max_w"], -1.5)
        self.assertEqual((resultat["a"]["fichier"], resultat["b"]["fichier"], resultat["statut"]), (a, b, 0))
        ids = {e.get("id") for e in ET.parse(svg).getroot().iter()}
        self.assertTrue({"charge-a", "charge-b", "droite-a", "droite-b"} <= ids, ids)
        # Missing, not a log, the chart over one of them: which, and how.
        absent = os.path.join(self.dossier, "absent.csv")
        pas_un_journal = self.ecrire("texte.csv", b"bonjour\n")
        for arguments, attendu, message in (
                ((a, absent), 66, re.escape(absent.encode())),
                ((pas_un_journal, b), 65, re.escape(pas_un_journal.encode())),
                ((a, b, "--graphique", b), 64, rb"--graphique"),
                ((a, b, "-c", "1"), 64, rb"--comparer compare deux journaux deja ecrits")):
            with self.subTest(arguments=arguments):
                statut, sortie, erreurs = analyser(self, "--comparer", *arguments)
                self.assertEqual((statut, sortie), (attendu, b""))
                self.assertRegex(erreurs, message)
        with open(b, "rb") as f:
            self.assertTrue(f.read().startswith(b"t_s,"))

    def test_comparer_un_fichier_a_lui_meme(self):
        """One log under two names is one run, not two: refused, status 65,
        whatever names it (the same path, ./, sub/.., a symbolic or a hard
        link), rather than "no measurable difference"."""
        a = self.journal_a("a.csv", 15, 600, 1.5)
        os.mkdir(os.path.join(self.dossier, "sous"))
        noms = [("memeChemin", a), ("point", os.path.join(self.dossier, ".", "a.csv")),
                ("sousDossier", os.path.join(self.dossier, "sous", "..", "a.csv"))]
        if not WINE:
            os.symlink(a, os.path.join(self.dossier, "lien.csv"))
            os.link(a, os.path.join(self.dossier, "dur.csv"))
            noms += [("lienSymbolique", os.path.join(self.dossier, "lien.csv")),
                     ("lienDur", os.path.join(self.dossier, "dur.csv"))]
        for nom, b in noms:
            with self.subTest(nom):
                statut, sortie, erreurs = analyser(self, "--comparer", a, b)
                quoi = b"%s deux fois" % a.encode() if b == a else b"%s et %s, un seul fichier" % (a.encode(), b.encode())
                attendu = b"Comparaison impossible : " + quoi + b" ; comparez les journaux de deux tests differents.\n"
                self.assertEqual((statut, sortie, erreurs), (65, b"", attendu))
                statut, sortie, _ = analyser(self, "--comparer", a, b, "--json")
                self.assertEqual((statut, json.loads(sortie)["statut"]), (65, 65))

    def test_fichiers_qui_ne_sont_pas_des_journaux(self):
        entete = b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n"
        ligne = b"0.000,60,30000000,,11400000,15000000,0\n"
        absent = os.path.join(self.dossier, "absent.csv")
        cas = [
            ("absent", absent, 66, b"Impossible de lire le journal %s : No such file or directory\n" % absent.encode()),
            ("vide", self.ecrire("vide.csv", b""), 65, b" n'est pas un journal d'autonomie : le fichier est vide.\n"),
            ("binaire", self.ecrire("image.png", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR" + bytes(range(256))), 65,
             b" n'est pas un journal d'autonomie : sa ligne 1 n'en est pas l'en-tete.\n"),
            ("autreCsv", self.ecrire("autre.csv", b"date,temperature\n2026-12-12,3\n"), 65,
             b" n'est pas un journal d'autonomie : sa ligne 1 n'en est pas l'en-tete.\n"),
            ("sansReleve", self.ecrire("entete.csv", entete), 65, b" ne contient aucun releve.\n"),
            ("ligneIllisible", self.ecrire("abime.csv", entete + ligne + b"1.000,59,abc,,,,0\n" + ligne), 65,
             b" : la ligne 3 est illisible.\n"),
        ]
        for nom, chemin, attendu, message in cas:
            with self.subTest(nom):
                statut, sortie, erreurs = self.analyser(chemin)
                self.assertEqual((statut, sortie), (attendu, b""))
                self.assertTrue(erreurs.endswith(message) and chemin.encode() in erreurs, erreurs)
        if not WINE:  # never ends: refused from its first bytes
            statut, sortie, erreurs = self.analyser("/dev/zero")
            self.assertEqual((statut, sortie), (65, b""))
        statut, sortie, erreurs = self.analyser(self.dossier)  # a directory
        self.assertEqual((statut, sortie), (66, b""))
        self.assertRegex(erreurs, b"\\AImpossible de lire le journal .+ : c'est un dossier, pas un fichier.\n\\Z")
        statut, sortie, erreurs = self.analyser(absent, "--json")
        self.assertEqual(statut, 66)
        self.assertEqual(json.loads(sortie), {"erreur": erreurs.decode().strip(), "statut": 66})

    def test_tube_sans_ecrivain(self):
        """A named pipe no one writes to reads as empty at once: no wait."""
        if WINE:
            self.skipTest("a named pipe of the system's own")
        tube = os.path.join(self.dossier, "tube")
        os.mkfifo(tube)
        statut, sortie, erreurs = analyser_avant(self, 10, "--analyser", tube)
        self.assertEqual((statut, sortie), (65, b""))
        self.assertTrue(erreurs.endswith(b" n'est pas un journal d'autonomie : le fichier est vide.\n"), erreurs)

    def test_flux_sans_fin(self):
        """Valid lines on standard input that never end: refused at a month
        of readings, status 65, instead of taking all the memory."""
        if WINE:
            self.skipTest("a pipe as /dev/stdin")
        ligne = b"0.000,60,30000000,,11400000,15000000,0\n"
        with BatterieSimulee(batterie=False) as sans_batterie:
            processus = subprocess.Popen(commande(sans_batterie, "--analyser", "/dev/stdin"), stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            lignes_envoyees = 0
            try:
                processus.stdin.write(b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n")
                while lignes_envoyees < 4_000_000:
                    processus.stdin.write(ligne * 10_000)
                    lignes_envoyees += 10_000
            except BrokenPipeError:
                pass
            sortie, erreurs = processus.communicate(timeout=DELAI_MAX)
        self.assertLess(lignes_envoyees, 4_000_000)
        self.assertEqual((processus.returncode, sortie), (65, b""))
        self.assertEqual(flux_erreurs(erreurs), b"Journal /dev/stdin : plus de 2678400 releves (un mois a un releve "
                         b"par seconde) a la ligne 2678402 : ce n'est pas le journal d'un test.\n")

    def test_valeurs_hors_limites(self):
        """A value no battery reports makes its line unreadable: no nonsense
        duration, no inf nor nan."""
        entete = b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n"
        ligne = b"%s,60,%s,,11400000,15000000,0\n"
        for nom, mauvaise in (("instant", ligne % (b"1e300", b"30000000")),
                              ("energie", ligne % (b"1.000", b"1e308"))):
            with self.subTest(nom):
                chemin = self.ecrire(nom + ".csv", entete + ligne % (b"0.000", b"30000000") + mauvaise
                                     + ligne % (b"2.000", b"29990000"))
                statut, sortie, erreurs = self.analyser(chemin)
                self.assertEqual((statut, sortie), (65, b""))
                self.assertTrue(erreurs.endswith(b" : la ligne 3 est illisible.\n"), erreurs)

    def test_pourcentage_seul(self):
        """A log of the percent alone, its full energy given: the drain in
        percent per hour and in W, no refusal."""
        entete = b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh\n"
        # 11.4 % an hour (5.7 W of 50 Wh), read every 5 s for 3 hours.
        lignes_ = b"".join(b"%d.000,%d,,,,,0,50000000\n" % (t, (2_880_000 - 114 * t) // 36_000)
                           for t in range(0, 3 * 3600, 5))
        chemin = self.ecrire("pourcentage.csv", entete + lignes_)
        statut, sortie, erreurs = self.analyser(chemin)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertEqual(sortie, b"Journal : 2160 releves sur 2 h 59 min 55 s\n"
                         b"Decharge mesuree : de 80 % a 45 % en 2 h 59 min 55 s\n"
                         b"Baisse moyenne : 11,4 % par heure a plus ou moins 1,3 % (intervalle de confiance a 95 %) "
                         b"; batterie pleine : 8 h 46 min (droite des moindres carres sur 35 changements du "
                         b"pourcentage, comme --precis)\n"
                         b"Puissance moyenne : 5,7 W, pour la pleine charge du journal\n"
                         b"Ecart a la droite : 0,99 % de la pleine charge au plus, a 1 h 40 min 00 s\n"
                         b"Pleine charge : 50,0 Wh\n"
                         b"Fin : journal termine en decharge apres 2 h 59 min 55 s ; la jauge indiquait 45 %\n")
        statut, sortie, _ = self.analyser(chemin, "--json")
        precis = json.loads(sortie)["precis"]
        self.assertLessEqual(precis["pourcentage_par_heure_min"], 11.4)
        self.assertGreaterEqual(precis["pourcentage_par_heure_max"], 11.4)
        self.assertAlmostEqual(precis["puissance_w"], 5.7, delta=0.1)
        # Without the full energy: no power, the rest the same.
        sans = self.ecrire("sans.csv", entete.replace(b",pleine_uwh", b"")
                           + lignes_.replace(b",50000000\n", b"\n"))
        statut, sortie, _ = self.analyser(sans, "--json")
        precis = json.loads(sortie)["precis"]
        self.assertIsNone(precis["puissance_w"])
        self.assertAlmostEqual(precis["pourcentage_par_heure"], 11.4, delta=0.2)
        # A comparison needs a power: it says why there is none.
        statut, _, erreurs = analyser(self, "--comparer", sans, chemin)
        self.assertEqual(statut, 65)
        self.assertTrue(erreurs.endswith(b" (la batterie ne donne que son pourcentage).\n"), erreurs)

    def test_pourcentage_seul_et_une_nuit(self):
        """A log of the percent alone with a night in it: 11.4 % an hour awake
        for an hour, 8 h asleep at 1 % an hour, an hour awake again. The
        awake drain without the night, the night's own line inside its
        interval, in W where the full energy is given; on the chart, the
        percent's line stops at the night and takes up after it."""
        entete = b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh\n"

        def milliemes(t):
            eveille = min(t, 3600) + max(0, t - 9 * 3600)
            return 80_000 - 11_400 * eveille / 3600 - 1_000 * (min(t, 9 * 3600) - min(t, 3600)) / 3600

        instants = list(range(0, 3601, 5)) + list(range(9 * 3600, 10 * 3600 + 1, 5))
        for pleine in (b"50000000", b""):
            with self.subTest(pleine=pleine):
                chemin = self.ecrire("nuit.csv", entete + b"".join(
                    b"%d.000,%d,,,,,0,%s\n" % (t, milliemes(t) // 1000, pleine) for t in instants))
                statut, sortie, erreurs = self.analyser(chemin)
                self.assertEqual((statut, erreurs), (0, b""), sortie)
                self.assertRegex(sortie, rb"\nBaisse moyenne : 11,\d % par heure a plus ou moins ")
                self.assertIn(b"\nBaisse moyenne : hors veille, ce que le pourcentage a perdu eveille sur le temps "
                              b"eveille\n", sortie)
                if pleine:
                    self.assertRegex(sortie, rb"\nVeille : de 1 h 00 min a 9 h 00 min \(8 h 00 min 00 s\), 4,00 Wh, "
                                     rb"soit 0,5 W a plus ou moins \d+ % \(1,0 % par heure\)\n")
                else:
                    self.assertRegex(sortie, rb"\nVeille : de 1 h 00 min a 9 h 00 min \(8 h 00 min 00 s\), 1,0 % par "
                                     rb"heure \(de 0,\d a 1,\d\)\n")
                svg = os.path.join(self.dossier, "nuit.svg")
                statut, sortie, erreurs = self.analyser(chemin, "--json", "--graphique", svg)
                self.assertEqual((statut, erreurs), (0, b""), sortie)
                resultat = json.loads(sortie)
                precis = resultat["precis"]
                self.assertLessEqual(precis["pourcentage_par_heure_min"], 11.4)
                self.assertGreaterEqual(precis["pourcentage_par_heure_max"], 11.4)
                veille, = resultat["veilles"]
                self.assertEqual((veille["debut_s"], veille["fin_s"]), (3600, 9 * 3600))
                self.assertAlmostEqual(veille["pourcentage_par_heure"], 1.0, delta=0.15)
                self.assertLessEqual(veille["pourcentage_par_heure_min"], 1.0)
                self.assertGreaterEqual(veille["pourcentage_par_heure_max"], 1.0)
                if pleine:
                    self.assertLessEqual(veille["puissance_min_w"], 0.5)
                    self.assertGreaterEqual(veille["puissance_max_w"], 0.5)
                else:
                    self.assertEqual((veille["energie_wh"], veille["puissance_w"]), (None, None))
                verifier_textes(self, svg)
                racine = ET.parse(svg).getroot()
                elements = {e.get("id"): e for e in racine.iter() if e.get("id")}
                vers_t = echelle(self, graduations(racine, "axe-temps", "x1"))
                # The line awake, in two pieces, neither across the night.
                morceaux = [elements[nom] for nom in ("droite", "droite-2")]
                self.assertNotIn("droite-3", elements)
                self.assertAlmostEqual(float(morceaux[0].get("x2")), vers_t(1), delta=2)
                self.assertAlmostEqual(float(morceaux[1].get("x1")), vers_t(9), delta=2)
                self.assertIn("veille-1", elements)
                # Without the full energy, no power is drawn, nor its axis.
                self.assertEqual("axe-puissance" in elements, bool(pleine))
        # Five minutes awake either side, as --veille logs a closed lid: too
        # few changes awake for a drain, which a line through the night would
        # mix with it; the night measured all the same.
        courts = [t for t in instants if t <= 300 or t >= 9 * 3600 and t <= 9 * 3600 + 300]
        chemin = self.ecrire("courte.csv", entete + b"".join(
            b"%d.000,%d,,,,,0,\n" % (t, milliemes(t) // 1000) for t in courts))
        statut, sortie, erreurs = self.analyser(chemin)
        self.assertEqual((statut, erreurs), (0, b""), sortie)
        self.assertIn(b"\nPuissance moyenne impossible : la batterie ne donne que son pourcentage, qui a change "
                      b"moins de 3 fois ; allongez le test.\n", sortie)
        trouve = re.search(rb"\nVeille : de 0 h 05 min a 9 h 00 min \(8 h 55 min 00 s\), (\d+,\d) % par heure "
                           rb"\(de (\d+,\d) a (\d+,\d)\)\n", sortie)
        self.assertIsNotNone(trouve, sortie)
        vrai = (milliemes(300) - milliemes(9 * 3600)) / 1000 / (9 * 3600 - 300) * 3600
        self.assertLessEqual(nombre(trouve.group(2)) - 0.05, vrai)
        self.assertLessEqual(vrai, nombre(trouve.group(3)) + 0.05)
        self.assertNotIn(b"Baisse moyenne", sortie)

    def test_jauge_qui_remonte(self):
        """A log of the gauge alone whose percent rises: the discharge ends there."""
        entete = b"t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n"
        lignes_ = b"".join(b"%d.000,%d,,,,,0\n" % (t, p) for t, p in enumerate((22, 21, 20, 79)))
        statut, sortie, erreurs = self.analyser(self.ecrire("jauge.csv", entete + lignes_))
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertIn(b"de 22 % a 20 %", sortie)
        self.assertNotIn(b"a 79 %", sortie)

    def test_ligne_coupee_par_une_coupure(self):
        """A log cut in the middle of its last line reads as the log without
        it; cut in the middle of another line, it does not."""
        chemin = os.path.join(self.dossier, "minute.csv")
        with BatterieSimulee(70, unite="charge") as batterie:
            batterie.decharger(30, 1_000, 1)
            statut, _, _ = executer_sans_entree(self, batterie, "-d", "4", "-n", "-c", "0", "-j", chemin)
        self.assertEqual(statut, 0)
        with open(chemin, "rb") as f:
            entier = f.read()
        lignes_ = entier.splitlines(keepends=True)
        statut, complete, _ = self.analyser(chemin)
        self.assertEqual(statut, 0)
        self.assertIn(b"\nFin : journal termine en decharge apres 0 h 00 min 04 s ; la jauge indiquait ", complete)
        coupee = self.ecrire("coupee.csv", b"".join(lignes_[:-1]) + lignes_[-1][:9])
        statut, sortie, erreurs = self.analyser(coupee)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertTrue(sortie.startswith(b"Journal : %d releves sur " % (len(lignes_) - 2)), sortie)
        self.assertTrue(sortie.endswith(b"Derniere ligne (%d) coupee en pleine ecriture, par une coupure de courant "
                                        b"ou un disque plein : ignoree\n" % len(lignes_)), sortie)
        abimee = self.ecrire("abimee.csv", b"".join(lignes_[:2]) + lignes_[2][:9] + b"\n" + b"".join(lignes_[3:]))
        statut, sortie, erreurs = self.analyser(abimee)
        self.assertEqual((statut, sortie), (65, b""))
        self.assertTrue(erreurs.endswith(b" : la ligne 3 est illisible.\n"), erreurs)


class Graphique(unittest.TestCase):

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="graphique-")
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)

    def tracer(self, journal, graphique):
        return analyser(self, "--analyser", journal, "--graphique", graphique)

    def test_un_releve_ou_des_releves_egaux(self):
        """A log of one reading, or of readings all equal, still gives a chart
        whose point is where the reading puts it."""
        ligne = "%s,40,,1600000,11400000,,0,,4000000,5,\n"
        for nom, nombre_ in (("un", 1), ("egaux", 30)):
            with self.subTest(nom):
                journal = os.path.join(self.dossier, nom + ".csv")
                with open(journal, "w", encoding="ascii") as f:
                    f.write(ENTETE_DECHARGE + "\n" + "".join(ligne % ("%.3f" % t) for t in range(nombre_)))
                graphique = os.path.join(self.dossier, nom + ".svg")
                statut, sortie, erreurs = self.tracer(journal, graphique)
                self.assertEqual((statut, erreurs), (0, b""))
                self.assertIn(b"Fin : arret en decharge", sortie)
                verifier_graphique(self, graphique, lire_journal(journal))

    def journal_par_regimes(self, nom, regimes, secondes, phase=1.5):
        """A log of ours, 10 mWh steps every 8 s, whose drain (W) changes at
        the given seconds."""
        lignes_ = [ENTETE_DECHARGE + "\n"]
        energie, affichee = 50_000_000.0, 50_000_000
        for t in range(secondes + 1):
            watts = [w for depuis, w in regimes if t >= depuis][-1]
            energie -= watts * 1e6 / 3600 if t else 0
            if t >= phase and (t - phase) % 8 < 1:
                affichee = int(energie) // 10_000 * 10_000
            lignes_.append("%d.000,%d,%d,,12000000,,0,60000000,,,\n" % (t, affichee // 600_000, affichee))
        chemin = os.path.join(self.dossier, nom)
        with open(chemin, "w", encoding="ascii") as f:
            f.write("".join(lignes_))
        return chemin

    def test_phases_et_comparaison_lisibles(self):
        """The drain is read off the power axis: each phase's power a flat
        segment at its level, their boundaries marked, and of two runs each
        one's power; the legend names what is drawn; the long title of a
        comparison and long paths stay inside the picture, off each other."""
        regimes = ((0, 15), (1200, 8), (2400, 20), (3000, 11))
        journal = self.journal_par_regimes("phases.csv", regimes, 4000)
        graphique = os.path.join(self.dossier, "phases.svg")
        statut, _, erreurs = self.tracer(journal, graphique)
        self.assertEqual((statut, erreurs), (0, b""))
        verifier_textes(self, graphique)
        racine = ET.parse(graphique).getroot()
        vers_p = echelle(self, graduations(racine, "axe-puissance", "y1"))
        vers_t = echelle(self, graduations(racine, "axe-temps", "x1"))
        elements = {e.get("id"): e for e in racine.iter() if e.get("id")}
        for numero, (depuis, watts) in enumerate(regimes, 1):
            with self.subTest(phase=numero):
                segment = elements["phase-%d" % numero]
                self.assertEqual(segment.get("y1"), segment.get("y2"))
                self.assertAlmostEqual(float(segment.get("y1")), vers_p(watts), delta=1.0)
                if depuis:
                    limite = float(elements["limite-%d" % (numero - 1)].get("x1"))
                    self.assertAlmostEqual(limite, vers_t(depuis / 60), delta=4.0)
        self.assertNotIn("droite", elements)
        legende = [t.text for t in elements["legende"].iter(SVG + "text")]
        self.assertEqual(legende, ["Charge (% de la pleine charge)", "Puissance (W)",
                                   "Puissance de chaque phase (intervalle a 95 %)"])

        long = os.path.join(self.dossier, "un dossier au nom tres long" * 4)
        os.mkdir(long)
        a = self.journal_par_regimes("a.csv", ((0, 15),), 1200)
        b = os.path.join(long, "b.csv")
        shutil.copy(self.journal_par_regimes("b.csv", ((0, 13.5),), 1200, phase=5.5), b)
        graphique = os.path.join(self.dossier, "comparaison.svg")
        statut, _, erreurs = analyser(self, "--comparer", a, b, "--graphique", graphique)
        self.assertEqual((statut, erreurs), (0, b""))
        verifier_textes(self, graphique)
        racine = ET.parse(graphique).getroot()
        elements = {e.get("id"): e for e in racine.iter() if e.get("id")}
        self.assertEqual(len(list(elements["titre"])), 2)
        vers_p = echelle(self, graduations(racine, "axe-puissance", "y1"))
        for cote, watts in (("a", 15), ("b", 13.5)):
            self.assertAlmostEqual(float(elements["puissance-" + cote].get("y1")), vers_p(watts), delta=1.0)
        legende = [t.text for t in elements["legende"].iter(SVG + "text")]
        self.assertEqual(len(legende), 5, legende)
        self.assertIn("...", legende[1])
        self.assertTrue(legende[1].endswith("/b.csv"), legende)

    def test_jamais_sur_son_journal(self):
        """The chart named as its log under another name: refused, status 64,
        before anything is read or run; the log stays."""
        journal = os.path.join(self.dossier, "log.csv")
        texte = ENTETE_DECHARGE + "\n0.000,40,,1600000,11400000,,0,,4000000,5,\n"
        with open(journal, "w", encoding="ascii") as f:
            f.write(texte)
        os.mkdir(os.path.join(self.dossier, "D"))
        noms = [os.path.join(self.dossier, ".", "log.csv"), os.path.join(self.dossier, "D", "..", "log.csv")]
        if not WINE:
            os.symlink(journal, os.path.join(self.dossier, "lien"))
            os.link(journal, os.path.join(self.dossier, "dur"))
            noms += [os.path.join(self.dossier, "lien"), os.path.join(self.dossier, "dur")]
        refus = b"L'option --graphique remplacerait le journal : choisissez un autre fichier.\n"
        for nom in noms:
            with self.subTest(nom):
                statut, sortie, erreurs = self.tracer(journal, nom)
                self.assertEqual((statut, sortie), (64, b""))
                self.assertTrue(erreurs.startswith(refus), erreurs)
                with open(journal, encoding="ascii") as f:
                    self.assertEqual(f.read(), texte)
        # A log a run has yet to create: the run does not even start.
        run = os.path.join(self.dossier, "D", "run.csv")
        with BatterieSimulee(70) as batterie:
            statut, sortie, erreurs = executer_sans_entree(
                self, batterie, "-d", "1", "-j", run, "--graphique", os.path.join(self.dossier, "D", "..", "D", "run.csv"))
        self.assertEqual((statut, sortie), (64, b""))
        self.assertTrue(erreurs.startswith(refus), erreurs)
        self.assertFalse(os.path.exists(run))

    def test_par_un_lien(self):
        """A link to a plain file is written through, the link and the file's
        mode kept; a link to a device is refused, status 73, and stays a
        link; one to the program's standard output writes to it."""
        if WINE:
            self.skipTest("links of the system's own")
        journal = os.path.join(self.dossier, "j.csv")
        with open(journal, "w", encoding="ascii") as f:
            f.write(ENTETE_DECHARGE + "\n0.000,40,,1600000,11400000,,0,,4000000,5,\n")
        prive = os.path.join(self.dossier, "prive.svg")
        with open(prive, "w", encoding="ascii") as f:
            f.write("ancien")
        os.chmod(prive, 0o600)
        os.symlink(prive, os.path.join(self.dossier, "vers-prive"))
        statut, _, erreurs = self.tracer(journal, os.path.join(self.dossier, "vers-prive"))
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertTrue(os.path.islink(os.path.join(self.dossier, "vers-prive")))
        self.assertEqual(stat.S_IMODE(os.stat(prive).st_mode), 0o600)
        with open(prive, "rb") as f:
            self.assertTrue(f.read().startswith(b"<?xml"))
        # A link to a file not there yet: written through, the file made where it points.
        os.symlink("nouveau.svg", os.path.join(self.dossier, "vers-nouveau"))
        for _ in range(2):
            statut, _, erreurs = self.tracer(journal, os.path.join(self.dossier, "vers-nouveau"))
            self.assertEqual((statut, erreurs), (0, b""))
            self.assertTrue(os.path.islink(os.path.join(self.dossier, "vers-nouveau")))
            with open(os.path.join(self.dossier, "nouveau.svg"), "rb") as f:
                self.assertTrue(f.read().startswith(b"<?xml"))
        lien = os.path.join(self.dossier, "peripherique")
        os.symlink("/dev/null", lien)
        statut, _, erreurs = self.tracer(journal, lien)
        self.assertEqual(statut, 73)
        self.assertEqual(erreurs, b"Impossible d'ecrire le graphique %s : ce n'est pas un fichier ordinaire.\n"
                         % lien.encode())
        self.assertEqual(os.readlink(lien), "/dev/null")
        lien = os.path.join(self.dossier, "sortie")
        os.symlink("/proc/self/fd/1", lien)
        statut, sortie, erreurs = self.tracer(journal, lien)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertTrue(sortie.startswith(b"<?xml"), sortie[:100])
        self.assertEqual(os.readlink(lien), "/proc/self/fd/1")

    def test_sur_la_sortie_standard(self):
        """The chart or the figures onto /dev/stdout, /dev/fd/1 or a link to
        /proc/self/fd/1 while standard output is a file the shell opened to
        append to (>>, as a cron job does): they go to that stream, after what
        the file held and beside the report, and the file is never replaced
        by a new one."""
        if WINE:
            self.skipTest("/dev/stdout")
        journal = os.path.join(self.dossier, "j.csv")
        with open(journal, "w", encoding="ascii") as f:
            f.write(ENTETE_DECHARGE + "\n0.000,40,,1600000,11400000,,0,,4000000,5,\n")
        os.symlink("/proc/self/fd/1", os.path.join(self.dossier, "lien"))
        historique = os.path.join(self.dossier, "historique.txt")
        cas = [(nom, ["--analyser", journal, "--graphique", chemin], b"<?xml", b"Fin : ")
               for nom, chemin in (("stdout", "/dev/stdout"), ("fd", "/dev/fd/1"),
                                   ("lien", os.path.join(self.dossier, "lien")))]
        cas.append(("metriques", ["-d", "1", "-n", "-c", "0", "--metriques", "/dev/stdout"], b"Execution du test",
                    b"# HELP autonomie_statut_sortie"))
        for nom, arguments, premier, second in cas:
            with self.subTest(nom):
                with open(historique, "wb") as f:
                    f.write(b"avant\n")
                inode = os.stat(historique).st_ino
                with open(historique, "ab") as f, BatterieSimulee(70) as batterie:
                    fini = subprocess.run(commande(batterie, *arguments), stdin=subprocess.DEVNULL, stdout=f,
                                          stderr=subprocess.PIPE, timeout=DELAI_MAX, check=False)
                self.assertEqual((fini.returncode, flux_erreurs(fini.stderr)), (0, b""))
                self.assertEqual(os.stat(historique).st_ino, inode)
                with open(historique, "rb") as f:
                    texte = f.read()
                self.assertTrue(texte.startswith(b"avant\n" + premier), texte[:100])
                self.assertIn(second, texte)
                self.assertLess(texte.index(premier), texte.index(second))
        self.assertEqual(sorted(os.listdir(self.dossier)), ["historique.txt", "j.csv", "lien"])

    def test_graphique_impossible(self):
        """A chart that cannot be written: status 73, nothing left half
        written, and what was there stays."""
        journal = os.path.join(self.dossier, "j.csv")
        with open(journal, "w", encoding="ascii") as f:
            f.write(ENTETE_DECHARGE + "\n0.000,40,,1600000,11400000,,0,,4000000,5,\n")
        cas = [("dossierAbsent", os.path.join(self.dossier, "absent", "g.svg")), ("dossier", self.dossier)]
        if not WINE:
            cas.append(("peripherique", "/dev/null"))  # a device is never replaced, even as root
        for nom, chemin in cas:
            with self.subTest(nom):
                statut, sortie, erreurs = self.tracer(journal, chemin)
                self.assertEqual(statut, 73)
                self.assertIn(b"Fin : ", sortie)  # the analysis itself stands
                self.assertRegex(erreurs, b"\\AImpossible d'ecrire le graphique " + re.escape(chemin.encode())
                                 + b" : .+\n\\Z")
        self.assertEqual(sorted(os.listdir(self.dossier)), ["j.csv"])
        if not WINE:
            self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))


# A sample line of the text exposition format: the series (name and labels) and its value.
SERIE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*(?:\{(?:[^"}]|"(?:[^"\\]|\\.)*")*\})?) (\S+)$')


def lire_metriques(texte):
    """The series of a text in Prometheus' exposition format, by name and labels."""
    series = {}
    for ligne in texte.splitlines():
        if ligne and not ligne.startswith("#"):
            trouve = SERIE.match(ligne)
            if trouve is None:
                raise AssertionError("not a sample line: %r" % ligne)
            series[trouve.group(1)] = float(trouve.group(2))
    return series


def verifier_promtool(test, chemin):
    """promtool, Prometheus' own checker, finds nothing to say of the file:
    its syntax, and its names as Prometheus advises them (base units, HELP)."""
    with open(chemin, "rb") as f:
        fini = subprocess.run(["promtool", "check", "metrics"], stdin=f, capture_output=True, timeout=DELAI_MAX,
                              check=False)
    test.assertEqual((fini.returncode, fini.stdout, fini.stderr), (0, b"", b""), chemin)


def port_libre():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def lire_par_node_exporter(test, dossier):
    """Starts Debian's node_exporter on the loopback with its textfile
    collector alone, on dossier; returns what its /metrics serves, and stops it."""
    port = port_libre()
    adresse = "http://127.0.0.1:%d/metrics" % port
    exporteur = subprocess.Popen(["prometheus-node-exporter", "--web.listen-address=127.0.0.1:%d" % port,
                                  "--collector.disable-defaults", "--collector.textfile",
                                  "--collector.textfile.directory=" + dossier, "--web.disable-exporter-metrics"],
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        limite = time.monotonic() + DELAI_MAX
        while True:
            try:
                with urllib.request.urlopen(adresse, timeout=5) as reponse:
                    return reponse.read().decode("utf-8")
            except OSError:
                if exporteur.poll() is not None or time.monotonic() > limite:
                    raise AssertionError("node_exporter did not answer on %s: %r"
                                         % (adresse, exporteur.stderr.read()))
                time.sleep(0.1)
    finally:
        exporteur.terminate()
        try:
            exporteur.wait(timeout=DELAI_MAX)
        except subprocess.TimeoutExpired:
            exporteur.kill()
            exporteur.wait()
        exporteur.stderr.close()


class Metriques(unittest.TestCase):
    """--metriques: the figures in Prometheus' text format, as promtool
    checks them and as a real node_exporter serves them."""

    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="metriques-")
        os.chmod(self.dossier, 0o755)
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)
        self.chemin = os.path.join(self.dossier, "autonomie.prom")

    def lire(self, chemin=None):
        with open(chemin or self.chemin, encoding="utf-8") as f:
            return f.read()

    def test_precis_par_node_exporter(self):
        """A short precise test: the file holds what the JSON says, in base
        units; with the state's file beside it, node_exporter serves both."""
        if shutil.which("promtool") is None or shutil.which("prometheus-node-exporter") is None:
            self.fail("promtool or prometheus-node-exporter is missing: tools/paquets.sh tests installs them")
        etat = os.path.join(self.dossier, "etat.prom")
        # Wine reads the charge files only: in charge there, with a voltage (Wh all the same).
        unite, origine, pas = ("charge", 4_400_000, 1_000) if WINE else ("energie", 55_000_000, 10_000)
        with BatterieSimulee(60, unite=unite, origine=origine, cycles=212) as batterie:
            batterie.decharger(30, pas, 1)
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "12", "--precis", "--json", "-c", "0",
                                                           "--metriques", self.chemin)
            statut_etat, _, erreurs_etat = executer_sans_entree(self, batterie, "--etat", "--metriques", etat)
        self.assertEqual((statut, erreurs, statut_etat, erreurs_etat), (0, b"", 0, b""))
        # Only the two files: no temporary one left beside them.
        self.assertEqual(sorted(os.listdir(self.dossier)), ["autonomie.prom", "etat.prom"])
        resultat = json.loads(sortie)
        precis = resultat["precis"]
        self.assertIn("puissance_w", precis, precis)
        texte = self.lire()
        self.assertTrue(texte.endswith("\n"))
        verifier_promtool(self, self.chemin)
        verifier_promtool(self, etat)
        s = lire_metriques(texte)
        fin = datetime.datetime.fromisoformat(resultat["fin"]).timestamp()
        attendues = {
            "autonomie_statut_sortie": 0,
            "autonomie_fin_timestamp_seconds": fin,
            "autonomie_duree_demandee_seconds": 12,
            "autonomie_duree_reelle_seconds": resultat["duree_reelle_s"],
            "autonomie_estimation_seconds": resultat["estimation_minutes"] * 60,
            "autonomie_puissance_watts": precis["puissance_w"],
            "autonomie_puissance_min_watts": precis["puissance_min_w"],
            "autonomie_puissance_max_watts": precis["puissance_max_w"],
            "autonomie_pleine_seconds": precis["autonomie_pleine_min"] * 60,
            "autonomie_pleine_min_seconds": precis["autonomie_pleine_min_min"] * 60,
            "autonomie_actuelle_seconds": precis["autonomie_actuelle_min"] * 60,
            "autonomie_actuelle_min_seconds": precis["autonomie_actuelle_min_min"] * 60,
            "autonomie_capacite_pleine_joules": precis["pleine_wh"] * 3600,
        }
        for borne in ("autonomie_pleine_max", "autonomie_actuelle_max"):
            if precis[borne + "_min"] is not None:
                attendues[borne + "_seconds"] = precis[borne + "_min"] * 60
            else:
                self.assertNotIn(borne + "_seconds", s)
        if not WINE:  # Wine's power manager tells neither
            attendues.update({"autonomie_sante_ratio": precis["sante_pct"] / 100, "autonomie_cycles": 212,
                              "autonomie_capacite_origine_joules": 55 * 3600})
        for nom, valeur in attendues.items():
            self.assertIn(nom, s)
            self.assertAlmostEqual(s[nom], valeur, delta=1e-9 * max(1, abs(valeur)), msg=nom)
        self.assertLessEqual(s["autonomie_puissance_min_watts"], s["autonomie_puissance_watts"])
        self.assertLessEqual(s["autonomie_puissance_watts"], s["autonomie_puissance_max_watts"])
        self.assertNotIn("NaN", texte)
        e = lire_metriques(self.lire(etat))
        self.assertEqual(e["autonomie_etat_statut_sortie"], 0)
        self.assertEqual(e["autonomie_etat_batteries"], 1)
        if not WINE:
            self.assertEqual(e['autonomie_etat_cycles{batterie="BAT0"}'], 212)
            self.assertAlmostEqual(e['autonomie_etat_capacite_origine_joules{batterie="BAT0"}'], 55 * 3600)

        # What node_exporter serves: our figures, the same values.
        servies = lire_metriques(lire_par_node_exporter(self, self.dossier))
        for nom, valeur in list(s.items()) + list(e.items()):
            self.assertIn(nom, servies)
            self.assertAlmostEqual(servies[nom], valeur, delta=1e-9 * max(1, abs(valeur)), msg=nom)
        # Both files read without error.
        erreurs_lecture = {nom: v for nom, v in servies.items() if nom.startswith("node_textfile_scrape_error")}
        self.assertEqual(erreurs_lecture, {"node_textfile_scrape_error": 0})

    def test_pourcentage_seul(self):
        """A battery that gives its percent alone: the drain as a share of
        the full charge an hour and a full battery's life, as the JSON says."""
        if WINE:
            self.skipTest("Wine reads the charge files only")
        with BatterieSimulee(60, unite="charge", pleine=PLEINE_PETITE) as batterie:
            batterie.decharger(5, 10, 1, defaut="pourcentageSeul")
            statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "12", "-p", "--json", "-c", "0",
                                                           "--metriques", self.chemin, limite=12 + DELAI_MAX)
        self.assertEqual((statut, erreurs), (0, b""))
        verifier_promtool(self, self.chemin)
        precis = json.loads(sortie)["precis"]
        s = lire_metriques(self.lire())
        attendues = {"autonomie_mesure_impossible": 0,
                     "autonomie_perte_ratio_par_heure": precis["pourcentage_par_heure"] / 100,
                     "autonomie_perte_min_ratio_par_heure": precis["pourcentage_par_heure_min"] / 100,
                     "autonomie_perte_max_ratio_par_heure": precis["pourcentage_par_heure_max"] / 100,
                     "autonomie_pleine_seconds": precis["autonomie_pleine_min"] * 60,
                     "autonomie_incertitude_ratio": precis["incertitude_pct"] / 100}
        for nom, valeur in attendues.items():
            self.assertIn(nom, s)
            self.assertAlmostEqual(s[nom], valeur, delta=1e-9 * max(1, abs(valeur)), msg=nom)
        # The power where the full capacity is known in Wh.
        if precis["puissance_w"] is None:
            self.assertNotIn("autonomie_puissance_watts", s)
        else:
            self.assertAlmostEqual(s["autonomie_puissance_watts"], precis["puissance_w"], delta=1e-9)

    def test_sans_batterie(self):
        """A run that cannot end still tells its status."""
        with BatterieSimulee(batterie=False) as batterie:
            statut, _, erreurs = executer_sans_entree(self, batterie, "-d", "1", "-n", "--metriques", self.chemin)
            statut_etat, _, _ = executer_sans_entree(self, batterie, "--etat", "--metriques", self.chemin + "2")
        self.assertEqual((statut, erreurs, statut_etat), (2, SANS_BATTERIE, 2))
        s = lire_metriques(self.lire())
        self.assertEqual(set(s), {"autonomie_statut_sortie", "autonomie_fin_timestamp_seconds"})
        self.assertEqual(s["autonomie_statut_sortie"], 2)
        self.assertLess(abs(s["autonomie_fin_timestamp_seconds"] - time.time()), 60)
        self.assertEqual(lire_metriques(self.lire(self.chemin + "2"))["autonomie_etat_statut_sortie"], 2)

    def test_disque_plein_garde_l_ancien_fichier(self):
        """The disk is full: the file there stays whole, no temporary file is
        left, the report still comes, and the status is 73."""
        if WINE:
            self.skipTest("a file system mounted in the program's namespace")
        montage = os.path.join(self.dossier, "montage")
        os.mkdir(montage)
        ancien = "# HELP autonomie_statut_sortie x\n# TYPE autonomie_statut_sortie gauge\nautonomie_statut_sortie 0\n"
        # In the program's namespace: a small file system, the old file, then
        # nothing left; afterwards what is there, copied out where the test sees it.
        remplir = ('m=$0; d=$1; shift; mount -t tmpfs -o size=16k tmpfs "$m" && printf "%s" "$ANCIEN" > "$m/a.prom" '
                   '&& { head -c 1M /dev/zero > "$m/plein" 2>/dev/null; true; } || exit 99; '
                   '"$@"; statut=$?; ls -A "$m" > "$d/liste"; cp "$m/a.prom" "$d/apres.prom"; exit $statut')
        chemin = os.path.join(montage, "a.prom")
        with BatterieSimulee(70) as batterie:
            processus = subprocess.run(commande(batterie, "-d", "1", "-n", "--metriques", chemin,
                                                avant=["sh", "-c", remplir, montage, self.dossier]),
                                       stdin=subprocess.DEVNULL, capture_output=True, timeout=DELAI_MAX, check=False,
                                       env=dict(os.environ, ANCIEN=ancien))
        self.assertEqual((processus.returncode, flux_erreurs(processus.stderr)),
                         (73, b"Impossible d'ecrire les metriques %s : No space left on device\n" % chemin.encode()))
        self.assertRegex(lignes(processus.stdout), rapport_sans_invite(1, 70, 0, b"ENVIRON 1 minutes") + b"\\Z")
        self.assertEqual(self.lire(os.path.join(self.dossier, "apres.prom")), ancien)
        self.assertEqual(self.lire(os.path.join(self.dossier, "liste")), "a.prom\nplein\n")

    def test_jamais_sur_le_journal_ni_le_graphique(self):
        journal = os.path.join(self.dossier, "j.csv")
        with open(journal, "w", encoding="ascii") as f:
            f.write("garde\n")
        cas = [(["-j", journal, "--metriques", os.path.join(self.dossier, ".", "j.csv")], b"le journal"),
               (["-j", os.path.join(self.dossier, "k.csv"), "--graphique", os.path.join(self.dossier, "g.svg"),
                 "--metriques", os.path.join(self.dossier, "..", os.path.basename(self.dossier), "g.svg")],
                b"le graphique")]
        for arguments, quoi in cas:
            with self.subTest(quoi), BatterieSimulee(70) as batterie:
                statut, sortie, erreurs = executer_sans_entree(self, batterie, "-d", "1", "-n", *arguments)
            self.assertEqual((statut, sortie), (64, b""))
            self.assertEqual(erreurs, b"L'option --metriques remplacerait " + quoi
                             + b" : choisissez un autre fichier.\n" + ESSAYEZ)
        self.assertEqual(self.lire(journal), "garde\n")
        self.assertEqual(sorted(os.listdir(self.dossier)), ["j.csv"])


def main():
    global ATTENTE, PAUSE, WINE
    WINE = len(sys.argv) > 1 and sys.argv[1] == "--wine"
    if WINE:
        sys.argv.pop(1)
    if len(sys.argv) < 2:
        sys.exit("usage: test_executable.py [--wine] PATH/autonomie [GROUP...] [unittest options]")
    choisir_programme(sys.argv.pop(1), wine=WINE)
    exiger("black-box tests of the executable")
    if WINE:
        preparer_wine()
        ATTENTE, PAUSE = ATTENTE_WINE, PAUSE_WINE  # the wait for a key is Wine's own
    durees.lancer()


if __name__ == "__main__":
    main()
