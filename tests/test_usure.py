"""Black-box tests of the wear history: --etat --historique writes it,
--usure reads it.

    python3 test_usure.py PATH/autonomie
    python3 test_usure.py --wine PATH/autonomie.exe

--usure needs no battery; --etat --historique runs against the simulated
battery, which needs root (a private mount namespace): without it those
tests are skipped (status 77 when nothing could run), never under CI=true.
"""

import datetime
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

from batterie_simulee import BatterieSimulee, pourquoi_impossible
from textes_svg import verifier_textes
from lancement import COMMANDE, DELAI_MAX, choisir_programme, executer_sans_entree, lignes, preparer_wine

WINE = False
ENTETE = "horodatage_utc,batterie,serie,unite,pleine,origine,cycles,sante_pct"
HORODATAGE = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
# The report's two lines for a battery with a trend and a date.
SANTE = (rb"BAT0 : (\d+,\d) % de la capacite d'origine, perd (\d+,\d) % par an a plus ou moins (\d+,\d) % "
         rb"\((\d+) mesures sur (\d+) mois, (\d+) cycles\)\n")
DATE = rb"BAT0 : 80 % vers ([a-z]+ \d{4}) \(entre ([a-z]+ \d{4}) et ([a-z]+ \d{4})\) au rythme actuel\n"


def historique(chemin, jours=330, perte=4.0, graine=1, fin="\n"):
    """A year of daily readings losing perte % a year, with two
    recalibration steps (one up, one down) and a gap of three weeks; returns
    the number of readings."""
    alea = random.Random(graine)
    debut = datetime.datetime(2026, 1, 5, 9, 0, 0)
    origine = 57_000_000
    texte = [ENTETE]
    for jour in range(jours + 1):
        if 100 <= jour < 121 or (0 < jour < jours and alea.random() < 0.1):
            continue
        saut = (2.5 if jour >= 150 else 0.0) - (3.0 if jour >= 250 else 0.0)
        sante = 96.0 - perte * jour / 365.25 + saut + alea.gauss(0, 0.15)
        pleine = round(origine * sante / 100)
        instant = debut + datetime.timedelta(days=jour, minutes=alea.randrange(600))
        texte.append("%s,BAT0,SN42,uwh,%d,%d,%d,%.1f" % (instant.strftime("%Y-%m-%dT%H:%M:%SZ"), pleine, origine,
                                                         100 + jour // 2, 100 * pleine / origine))
    with open(chemin, "w", encoding="ascii", newline="") as f:
        f.write(fin.join(texte) + fin)
    return len(texte) - 1


def lire(chemin):
    with open(chemin, "rb") as f:
        return f.read()


def lancer(*arguments):
    """The program alone, no battery needed: (status, stdout, stderr)."""
    fini = subprocess.run([*COMMANDE, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=DELAI_MAX * 4, check=False)
    return fini.returncode, lignes(fini.stdout), lignes(fini.stderr)


class Dossier(unittest.TestCase):
    def setUp(self):
        self.dossier = tempfile.mkdtemp(prefix="usure-")
        os.chmod(self.dossier, 0o755)
        self.addCleanup(shutil.rmtree, self.dossier, ignore_errors=True)

    def chemin(self, nom):
        return os.path.join(self.dossier, nom)


class Usure(Dossier):
    """--usure on a history written here: the report, its JSON, its chart."""

    def test_texte_json_et_graphique(self):
        for fin in ("\n", "\r\n"):  # as Linux and Windows write it
            with self.subTest(fin=fin):
                chemin = self.chemin("h.csv")
                mesures = historique(chemin, fin=fin)
                svg = self.chemin("u.svg")
                statut, sortie, erreurs = lancer("--usure", chemin, "--graphique", svg)
                self.assertEqual((statut, erreurs), (0, b""))
                m = re.fullmatch(SANTE + DATE, sortie)
                self.assertIsNotNone(m, sortie)
                sante, perte, demi = (float(x.replace(b",", b".")) for x in m.group(1, 2, 3))
                self.assertEqual((int(m.group(4)), int(m.group(5)), int(m.group(6))), (mesures, 11, 265))
                self.assertLessEqual(perte - demi, 4.0 + 0.05)
                self.assertGreaterEqual(perte + demi, 4.0 - 0.05)
                self.assertLess(demi, 1.5)
                self.assertAlmostEqual(sante, 96.0 - 4.0 * 330 / 365.25 - 0.5, delta=1.0)

                statut, sortie, erreurs = lancer("--usure", chemin, "--json")
                self.assertEqual((statut, erreurs), (0, b""))
                objet = json.loads(sortie)
                self.assertEqual(objet["statut"], 0)
                (b,) = objet["batteries"]
                self.assertEqual((b["batterie"], b["serie"], b["unite"], b["mesures"], b["cycles"], b["statut"]),
                                 ("BAT0", "SN42", "uwh", mesures, 265, "date"))
                self.assertEqual(b["sauts"], 2)
                self.assertLessEqual(b["perte_min_pct_par_an"], 4.0)
                self.assertGreaterEqual(b["perte_max_pct_par_an"], 4.0)
                self.assertLess(b["date_80_pct_tot"], b["date_80_pct"])
                self.assertLess(b["date_80_pct"], b["date_80_pct_tard"])
                self.assertIsNone(b["remplacee_le"])
                self.assertAlmostEqual(b["jours"], 330, delta=1)

                racine = ET.parse(svg).getroot()
                ids = {e.get("id") for e in racine.iter() if e.get("id")}
                self.assertTrue({"niveau-80", "tendance-0", "mesures-0"} <= ids, ids)
                points = [e for e in racine.iter("{http://www.w3.org/2000/svg}circle")]
                self.assertGreater(len(points), 100)
                verifier_textes(self, svg)

    def test_batterie_remplacee_et_historique_court(self):
        chemin = self.chemin("h.csv")
        with open(chemin, "w", encoding="ascii") as f:
            f.write(ENTETE + "\n"
                    "2026-01-05T09:00:00Z,BAT0,OLD,uwh,40000000,57000000,900,70.2\n"
                    "2026-02-05T09:00:00Z,BAT0,OLD,uwh,39900000,57000000,910,70.0\n"
                    "2026-03-01T09:00:00Z,BAT0,NEW,uwh,56000000,57000000,3,98.2\n")
        statut, sortie, erreurs = lancer("--usure", chemin)
        self.assertEqual((statut, erreurs), (0, b""))
        self.assertEqual(sortie, b"BAT0 : batterie remplacee le 1er mars 2026, les chiffres ne portent que sur la "
                                 b"nouvelle\n"
                                 b"BAT0 : 98,2 % de la capacite d'origine, historique trop court pour une tendance "
                                 b"(1 mesure, 3 cycles)\n")

    def test_erreurs(self):
        journal = self.chemin("journal.csv")
        with open(journal, "w", encoding="ascii") as f:
            f.write("instant_s,pourcentage\n0,80\n")
        hostile = self.chemin("hostile.csv")
        with open(hostile, "w", encoding="ascii") as f:
            f.write(ENTETE + "\n2026-01-05T09:00:00Z,BAT0,,uwh,40000000,57000000,,70.2\n"
                    "2026-01-06T09:00:00Z,BAT0,,uwh,nan,57000000,,70.2\n")
        longue = self.chemin("longue.csv")
        with open(longue, "w", encoding="ascii") as f:
            f.write(ENTETE + "\n" + "9" * 1_000_000)
        vide = self.chemin("vide.csv")
        with open(vide, "w", encoding="ascii"):
            pass
        seul = self.chemin("seul.csv")
        with open(seul, "w", encoding="ascii") as f:
            f.write(ENTETE + "\n")
        absent = self.chemin("absent.csv")
        cas = [
            (absent, 66, "Impossible de lire l'historique %s : No such file or directory" % absent),
            (self.dossier, 66, "Impossible de lire l'historique %s : c'est un dossier, pas un fichier." % self.dossier),
            (journal, 65, "%s n'est pas un historique d'autonomie : sa ligne 1 n'en est pas l'en-tete." % journal),
            (hostile, 65, "Historique %s : la ligne 3 est illisible." % hostile),
            (longue, 65, "Historique %s : la ligne 2 est illisible." % longue),
            (vide, 65, "%s n'est pas un historique d'autonomie : le fichier est vide." % vide),
            (seul, 65, "L'historique %s ne contient aucune mesure." % seul),
        ]
        for chemin, attendu, message in cas:
            if WINE and chemin == absent:
                message = None  # Wine's strerror speaks its own English
            with self.subTest(chemin=chemin):
                statut, sortie, erreurs = lancer("--usure", chemin)
                self.assertEqual((statut, sortie), (attendu, b""))
                if message is not None:
                    self.assertEqual(erreurs.decode(), message + "\n")
                statut, sortie, _ = lancer("--usure", chemin, "--json", "--graphique", self.chemin("x.svg"))
                self.assertEqual(statut, attendu)
                self.assertEqual(json.loads(sortie)["statut"], attendu)
                self.assertFalse(os.path.exists(self.chemin("x.svg")))

    def test_graphique_impossible(self):
        chemin = self.chemin("h.csv")
        historique(chemin)
        statut, sortie, erreurs = lancer("--usure", chemin, "--json", "--graphique", self.chemin("absent/u.svg"))
        self.assertEqual(statut, 73)
        self.assertEqual(json.loads(sortie)["statut"], 73)
        self.assertTrue(erreurs.startswith(b"Impossible d'ecrire le graphique "), erreurs)

    def test_ligne_de_commande(self):
        chemin = self.chemin("h.csv")
        historique(chemin)
        avant = lire(chemin)
        essayez = b"Essayez 'autonomie --help'.\n"
        cas = [
            (["--historique", chemin], b"L'option --historique demande --etat : c'est --etat qui lit les batteries.\n"),
            (["--usure", chemin, "--graphique", chemin],
             b"L'option --graphique remplacerait l'historique : choisissez un autre fichier.\n"),
            (["--usure", chemin, "--duree", "5"],
             b"L'option --usure lit un historique deja ecrit : elle ne se combine pas avec --duree.\n"),
            (["--etat", "--historique", chemin, "--metriques", chemin],
             b"L'option --metriques remplacerait l'historique : choisissez un autre fichier.\n"),
        ]
        for arguments, message in cas:
            with self.subTest(arguments=arguments):
                self.assertEqual(lancer(*arguments), (64, b"", message + essayez))
        self.assertEqual(lire(chemin), avant)


class EtatHistorique(Dossier):
    """--etat --historique against the simulated battery: the state as
    without it, and one line appended per battery."""

    def setUp(self):
        super().setUp()
        raison = pourquoi_impossible()
        if raison is not None:
            if os.environ.get("CI") == "true":
                self.fail(raison)
            self.skipTest(raison)

    def test_ajoute_une_ligne_par_lancement(self):
        chemin = self.chemin("sous/historique.csv")
        os.mkdir(self.chemin("sous"))
        with BatterieSimulee(62, origine=4_400_000, cycles=300) as batterie:
            seul = executer_sans_entree(self, batterie, "--etat")
            avant = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
            premier = executer_sans_entree(self, batterie, "--etat", "--historique", chemin)
            second = executer_sans_entree(self, batterie, "--etat", "--json", "--historique", chemin)
            apres = datetime.datetime.now(datetime.timezone.utc)
        self.assertEqual(premier, seul)  # the state as today, to the byte
        self.assertEqual(second[0], 0)
        self.assertEqual(json.loads(second[1])["batteries"][0]["cycles"], 300 if not WINE else None)
        texte = lignes(lire(chemin)).decode("ascii")
        entete, *mesures = texte.splitlines()
        self.assertEqual(entete, ENTETE)
        self.assertEqual(len(mesures), 2)
        for ligne in mesures:
            champs = ligne.split(",")
            self.assertEqual(len(champs), 8, ligne)
            self.assertRegex(champs[0], HORODATAGE)
            quand = datetime.datetime.strptime(champs[0], "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
            self.assertTrue(avant <= quand <= apres, (avant, quand, apres))
            if WINE:  # the power manager's sums: energy, no name, no design
                self.assertEqual(champs[1], "batterie1")
                self.assertEqual(champs[3], "uwh")
                self.assertGreater(int(champs[4]), 0)
            else:
                self.assertEqual(champs[1:], ["BAT0", "", "uah", "4000000", "4400000", "300", "90.9"])
        # Read back: too short for a trend.
        statut, sortie, erreurs = lancer("--usure", chemin)
        self.assertEqual((statut, erreurs), (0, b""))
        if not WINE:
            self.assertEqual(sortie, b"BAT0 : 90,9 % de la capacite d'origine, historique trop court pour une "
                                     b"tendance (2 mesures sur moins d'un jour, 300 cycles)\n")

    def test_fichiers_refuses(self):
        journal = self.chemin("journal.csv")
        contenu = b"instant_s,pourcentage\n0,80\n"
        with open(journal, "wb") as f:
            f.write(contenu)
        cas = [
            (journal, 65, "%s n'est pas un historique d'autonomie : sa ligne 1 n'en est pas l'en-tete ; rien n'y a "
                          "ete ecrit." % journal),
            (self.dossier, 73,
             "Impossible d'ecrire l'historique %s : c'est un dossier, pas un fichier." % self.dossier),
            (self.chemin("absent/h.csv"), 73, None),
        ]
        if not WINE:
            cas.append(("/dev/null", 73, "Impossible d'ecrire l'historique /dev/null : ce n'est pas un fichier "
                                         "ordinaire."))
        with BatterieSimulee(62, origine=4_400_000) as batterie:
            seul = executer_sans_entree(self, batterie, "--etat")
            for chemin, attendu, message in cas:
                with self.subTest(chemin=chemin):
                    statut, sortie, erreurs = executer_sans_entree(self, batterie, "--etat", "--historique", chemin)
                    self.assertEqual((statut, sortie), (attendu, seul[1]))
                    if message is not None:
                        self.assertEqual(erreurs.decode(), message + "\n")
                    else:
                        self.assertTrue(erreurs.startswith(b"Impossible d'ecrire l'historique "), erreurs)
        self.assertEqual(lire(journal), contenu)

    def test_sans_batterie_rien_n_est_cree(self):
        chemin = self.chemin("h.csv")
        with BatterieSimulee(batterie=False) as batterie:
            statut, _, _ = executer_sans_entree(self, batterie, "--etat", "--historique", chemin)
        self.assertEqual(statut, 2)
        self.assertFalse(os.path.exists(chemin))


def main():
    global WINE
    WINE = len(sys.argv) > 1 and sys.argv[1] == "--wine"
    if WINE:
        sys.argv.pop(1)
    if len(sys.argv) < 2:
        sys.exit("usage: test_usure.py [--wine] PATH/autonomie [unittest options]")
    choisir_programme(sys.argv.pop(1), wine=WINE)
    if WINE:
        preparer_wine()
    resultat = unittest.main(verbosity=2, exit=False).result
    if not resultat.wasSuccessful():
        sys.exit(1)
    if resultat.testsRun == len(resultat.skipped):
        sys.exit(77)


if __name__ == "__main__":
    main()
