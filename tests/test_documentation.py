#!/usr/bin/env python3
"""The manual page and the docs against the program they describe.

    python3 tests/test_documentation.py PATH/TO/autonomie

What is checked, each time against the program itself:

- the options: every option of `autonomie --help` has its entry in the
  manual page's OPTIONS (the same short letter, a value or none) and is in
  its SYNOPSIS, and the page has no other; the option tables of README.md
  and doc/utilisation.md name the same options;
- the exit statuses: the numbers of the help's "Statuts de sortie" are the
  page's CODE DE RETOUR and the rows of doc/utilisation.md's table, and each
  entry of the page says what the help says of it (its words, accents
  aside);
- the version: the page's header names `autonomie --version`;
- the log's columns: the page writes out a timed test's header line and a
  rundown's, doc/formats.md the same two; every column is described in the
  page; the program reads each documented column by its name (a cell that
  is not a number makes the line unreadable, status 65; `arret` ends the
  discharge where it says `changees`); and, where a battery tree can be
  mounted over /sys/class/power_supply (root, or an unprivileged user
  namespace), the program runs two one-second tests, a timed one and a
  rundown, and the header lines of the logs it writes are the documented
  ones. Where no tree can be mounted that last part is skipped and said so,
  a failure under CI=true.

Python's standard library only; about a second and a half, the two short
tests running side by side.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

RACINE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMME = None  # from the command line
POWER_SUPPLY = "/sys/class/power_supply"


def lire(*chemin):
    with open(os.path.join(RACINE, *chemin), encoding="utf-8") as f:
        return f.read()


def executer(*arguments, **options):
    """The program's status, standard output and error, as text (its
    messages are ASCII)."""
    fini = subprocess.run([PROGRAMME, *arguments], capture_output=True, stdin=subprocess.DEVNULL, timeout=20,
                          check=False, **options)
    return fini.returncode, fini.stdout.decode("latin-1"), fini.stderr.decode("latin-1")


# --- roff --------------------------------------------------------------------

# \(xy: an accent over a letter is the letter; the micro sign stays one.
_CARACTERES = {"mc": "\u00b5", "em": "-", "en": "-"}


def _caractere(m):
    nom = m.group(1)
    if nom in _CARACTERES:
        return _CARACTERES[nom]
    return nom[1] if nom[0] in "'`^,:~\"" else ""


def sans_echappements(texte):
    """Text of one roff line without its escapes: \\-, accents, fonts, break
    points."""
    texte = re.sub(r"\\\((..)", _caractere, texte)
    texte = re.sub(r"\\f(\[[^]]*\]|.)", "", texte)
    texte = texte.replace("\\-", "-").replace("\\ ", " ").replace("\\e", "\\")
    return re.sub(r"\\[&:|%c]", "", texte)


def arguments_de_macro(ligne):
    """The arguments of a macro line, quotes removed."""
    return [a[1:-1] if a.startswith('"') else a for a in re.findall(r'"[^"]*"|\S+', ligne)][1:]


def texte_de_ligne(ligne):
    """What a line of the page prints: a font macro's arguments (alternating
    ones joined without spaces), nothing for another request."""
    if ligne.startswith(".\\\"") or ligne.startswith("'"):
        return ""
    if not ligne.startswith("."):
        return sans_echappements(ligne)
    macro = ligne[1:].split(" ", 1)[0]
    arguments = arguments_de_macro(ligne)
    if macro in ("B", "I", "SM", "SB"):
        return sans_echappements(" ".join(arguments))
    if macro in ("BR", "RB", "BI", "IB", "IR", "RI"):
        return sans_echappements("".join(arguments))
    return ""


def une_ligne_en_minuscules(texte):
    return re.sub(r"\s+", " ", texte).strip().lower()


def sections(page):
    """The page's sections by name: their lines."""
    trouvees = {}
    nom = None
    for ligne in page.splitlines():
        if ligne.startswith(".SH"):
            nom = sans_echappements(" ".join(arguments_de_macro(ligne))).upper()
            trouvees[nom] = []
        elif nom is not None:
            trouvees[nom].append(ligne)
    return trouvees


def entrees(lignes):
    """The .TP entries of a section: (tag line, body lines)."""
    resultat = []
    i = 0
    while i < len(lignes):
        if lignes[i].startswith(".TP") and i + 1 < len(lignes):
            corps = []
            j = i + 2
            while j < len(lignes) and not lignes[j].startswith((".TP", ".SH", ".RE", ".PP", ".IP")):
                corps.append(lignes[j])
                j += 1
            resultat.append((lignes[i + 1], corps))
            i = j
        else:
            i += 1
    return resultat


OPTION = re.compile(r"(?<![\w-])(--[a-z][a-z-]*|-[a-zA-Z])(?![\w-])")


# --- the help ------------------------------------------------------------------

def options_de_l_aide(aide):
    """{long name: (short letter or None, takes a value)} from --help."""
    options = {}
    for ligne in aide.splitlines():
        m = re.match(r"^  (?:-(\w), |    )--([a-z][a-z-]*)(.*)$", ligne)
        if m:
            options["--" + m.group(2)] = (m.group(1), re.match(r" [A-Z]", m.group(3)) is not None)
    return options


def statuts_de_l_aide(aide):
    """{status: what the help says of it}."""
    bloc = aide.split("Statuts de sortie :\n", 1)[1].split("\n\n", 1)[0]
    return {int(m.group(1)): m.group(2) for m in re.finditer(r"^\s*(\d+)  (.+)$", bloc, re.M)}


# --- the log -----------------------------------------------------------------

# A valid cell of each numeric column that may not be empty, by reading i;
# every other documented column is valid empty.
VALEURS = {
    "t_s": lambda i: "%d.000" % i,
    "pourcentage": lambda i: "50",
    "energie_uwh": lambda i: str(25_000_000 - 10_000 * i),
    "tension_uv": lambda i: "11400000",
    "puissance_uw": lambda i: "15000000",
    "secteur": lambda i: "0",
    "pleine_uwh": lambda i: "50000000",
    "jusqua_pct": lambda i: "5",
}
# Columns whose cells are words, not numbers: the word, and the analysis's
# JSON field that tells it was read.
MOTS = {"arret": ("changees", "fin")}


def journal(colonnes, ligne_changee=None):
    """A log of three readings under this header; ligne_changee: (column,
    cell) put in the second reading, not the last, which the analysis would
    forgive."""
    lignes = [",".join(colonnes)]
    for i in range(3):
        cellules = [VALEURS.get(c, lambda i: "")(i) for c in colonnes]
        if i == 1 and ligne_changee is not None:
            cellules[colonnes.index(ligne_changee[0])] = ligne_changee[1]
        lignes.append(",".join(cellules))
    return "\n".join(lignes) + "\n"


def en_tetes_de_la_page(page):
    """The header lines the page writes out: t_s and the columns after it."""
    return [t for t in (texte_de_ligne(l) for l in page.splitlines()) if re.match(r"t_s(,\w+){6,}$", t)]


def en_tetes_de_formats():
    return [l.strip() for l in lire("doc", "formats.md").splitlines() if l.startswith("    t_s,")]


def arbre_batterie(dossier):
    """A battery at 50 % counting energy, and a mains adapter offline."""
    for nom, fichiers in {
        "BAT0": {"type": "Battery", "present": "1", "status": "Discharging", "capacity": "50",
                 "energy_full": "50000000", "energy_now": "25000000", "voltage_now": "11400000",
                 "power_now": "15000000"},
        "AC": {"type": "Mains", "online": "0"},
    }.items():
        os.makedirs(os.path.join(dossier, nom))
        for fichier, valeur in fichiers.items():
            with open(os.path.join(dossier, nom, fichier), "w", encoding="ascii") as f:
                f.write(valeur + "\n")


def dans_l_arbre(espaces, dossier, argv):
    """argv run with dossier mounted over the power-supply class, in the
    namespaces unshare's options espaces make."""
    script = 'd=$1; shift; mount --bind "$d" %s && exec "$@"' % POWER_SUPPLY
    return ["unshare", *espaces, "--propagation", "private", "sh", "-c", script, "sh", dossier, *argv]


def espaces_pour_l_arbre(dossier):
    """unshare's options that mount the tree here (a mount namespace as
    root, or inside a user namespace of one's own), or why none does."""
    if shutil.which("unshare") is None:
        return None, "unshare is missing"
    essais = ([["--mount"]] if os.geteuid() == 0 else []) + [["--user", "--map-root-user", "--mount"]]
    erreurs = []
    for espaces in essais:
        essai = subprocess.run(dans_l_arbre(espaces, dossier, ["cat", POWER_SUPPLY + "/BAT0/capacity"]),
                               capture_output=True, text=True, timeout=20, check=False)
        if essai.returncode == 0 and essai.stdout.strip() == "50":
            return espaces, None
        erreurs.append(essai.stderr.strip())
    return None, "cannot mount a battery tree over %s: %s" % (POWER_SUPPLY, " / ".join(erreurs))


# --- the checks --------------------------------------------------------------

class Documentation(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        statut, cls.aide, _ = executer("--help")
        assert statut == 0, "autonomie --help: status %d" % statut
        cls.page = lire("man", "autonomie.1")
        cls.sections = sections(cls.page)
        cls.options = options_de_l_aide(cls.aide)
        assert len(cls.options) >= 10, "autonomie --help: its options were not found:\n" + cls.aide

    def test_options_de_la_page(self):
        """man OPTIONS: the options of --help, their short letters and values."""
        vues = {}
        for etiquette, _ in entrees(self.sections["OPTIONS"]):
            noms = OPTION.findall(sans_echappements(etiquette))
            if not noms:
                continue  # a column of the log, under --journal
            valeur = "\\fI" in etiquette or etiquette.startswith((".BI", ".IR", ".I "))
            longues = [n for n in noms if n.startswith("--")]
            courtes = [n[1] for n in noms if not n.startswith("--")]
            self.assertEqual(len(longues), 1, "man OPTIONS: the entry %r names no single long option" % etiquette)
            vues[longues[0]] = (courtes[0] if courtes else None, valeur)
        self.assertEqual(sorted(set(self.options) - set(vues)), [],
                         "options of autonomie --help missing from the manual page's OPTIONS")
        self.assertEqual(sorted(set(vues) - set(self.options)), [],
                         "options in the manual page's OPTIONS that autonomie --help does not know")
        for nom, (courte, valeur) in self.options.items():
            self.assertEqual(vues[nom][0], courte, "man OPTIONS: %s's short option is not the help's" % nom)
            self.assertEqual(vues[nom][1], valeur,
                             "man OPTIONS: %s %s a value in the help" % (nom, "takes" if valeur else "takes no"))

    def test_synopsis(self):
        """man SYNOPSIS: every option of --help, and no other."""
        synopsis = " ".join(texte_de_ligne(l) for l in self.sections["SYNOPSIS"])
        cites = set(OPTION.findall(synopsis))
        for nom, (courte, _) in self.options.items():
            self.assertTrue(nom in cites or (courte and "-" + courte in cites),
                            "man SYNOPSIS: %s (of autonomie --help) is missing" % nom)
        connus = set(self.options) | {"-" + c for c, _ in self.options.values() if c}
        self.assertEqual(sorted(cites - connus), [], "man SYNOPSIS: options autonomie --help does not know")

    def test_tableaux_d_options(self):
        """README.md and doc/utilisation.md: their option tables, the options of --help."""
        connues = set(self.options) | {"-" + c for c, _ in self.options.values() if c}
        for fichier in (("README.md",), ("doc", "utilisation.md")):
            citees = set()
            for ligne in lire(*fichier).splitlines():
                if ligne.startswith("| `-"):
                    citees |= set(OPTION.findall(ligne.split("|")[1]))
            self.assertEqual(sorted(set(self.options) - citees), [],
                             "%s: options of autonomie --help missing from its table" % "/".join(fichier))
            self.assertEqual(sorted(citees - connues), [],
                             "%s: options in its table that autonomie --help does not know" % "/".join(fichier))

    def test_statuts(self):
        """man CODE DE RETOUR and doc/utilisation.md: the statuses of --help, with its words."""
        aide = statuts_de_l_aide(self.aide)
        page = {}
        for etiquette, corps in entrees(self.sections["CODE DE RETOUR"]):
            page[int(texte_de_ligne(etiquette))] = une_ligne_en_minuscules(" ".join(texte_de_ligne(l) for l in corps))
        self.assertEqual(sorted(page), sorted(aide),
                         "the exit statuses of the manual page's CODE DE RETOUR are not those of autonomie --help")
        for statut, libelle in aide.items():
            self.assertIn(une_ligne_en_minuscules(libelle), page[statut],
                          "man CODE DE RETOUR: status %d does not say what autonomie --help says of it" % statut)
        tableau = {int(m.group(1)) for m in re.finditer(r"^\| (\d+) \|", lire("doc", "utilisation.md"), re.M)}
        self.assertEqual(sorted(tableau), sorted(aide),
                         "doc/utilisation.md: the exit statuses of its table are not those of autonomie --help")

    def test_version(self):
        """man .TH: the version of --version."""
        statut, version, _ = executer("--version")
        self.assertEqual(statut, 0)
        en_tete = next(l for l in self.page.splitlines() if l.startswith(".TH"))
        self.assertEqual(arguments_de_macro(en_tete)[3], version.strip(),
                         "man .TH: the version is not that of autonomie --version")

    def test_colonnes_documentees(self):
        """The log's header lines: the same in the page and in doc/formats.md, each column described."""
        page = en_tetes_de_la_page(self.page)
        self.assertEqual(len(page), 2, "the manual page should write out two header lines (a test's, a rundown's)")
        self.assertEqual(page, en_tetes_de_formats(),
                         "the header lines of doc/formats.md are not those of the manual page")
        decrites = {texte_de_ligne(e) for e, _ in entrees(self.sections["OPTIONS"])}
        decrites = {c.strip() for e in decrites for c in e.split(",")}
        for en_tete in page:
            for colonne in en_tete.split(","):
                self.assertIn(colonne, decrites, "man OPTIONS: the column %s has no entry of its own" % colonne)

    def test_colonnes_lues_par_le_programme(self):
        """--analyser reads every documented column by its name."""
        with tempfile.TemporaryDirectory() as dossier:
            chemin = os.path.join(dossier, "journal.csv")

            def analyser(texte):
                with open(chemin, "w", encoding="ascii") as f:
                    f.write(texte)
                return executer("--analyser", chemin, "--json")

            for en_tete in en_tetes_de_la_page(self.page):
                colonnes = en_tete.split(",")
                statut, sortie, erreur = analyser(journal(colonnes))
                self.assertEqual(statut, 0, "a log under the documented header %s is refused: %s" % (en_tete, erreur))
                self.assertEqual(json.loads(sortie)["releves"], 3)
                for colonne in colonnes:
                    if colonne in MOTS:
                        mot, champ = MOTS[colonne]
                        statut, sortie, erreur = analyser(journal(colonnes, (colonne, mot)))
                        self.assertEqual((statut, json.loads(sortie).get(champ)), (0, mot),
                                         "autonomie --analyser does not read the documented column %s" % colonne)
                        continue
                    statut, _, erreur = analyser(journal(colonnes, (colonne, "x")))
                    self.assertEqual(statut, 65, "autonomie --analyser does not read the documented column %s: "
                                     "a cell 'x' there left the line readable" % colonne)
                    self.assertIn("ligne 3 est illisible", erreur)

    def test_colonnes_ecrites_par_le_programme(self):
        """The header lines of the logs the program writes are the documented ones."""
        documentes = sorted(en_tetes_de_la_page(self.page), key=len)
        self.assertEqual(len(documentes), 2, "the manual page should write out two header lines")
        with tempfile.TemporaryDirectory() as dossier:
            arbre = os.path.join(dossier, "power_supply")
            arbre_batterie(arbre)
            espaces, raison = espaces_pour_l_arbre(arbre)
            if raison is not None:
                if os.environ.get("CI") == "true":
                    self.fail("the log's header cannot be read from the program in CI: " + raison)
                self.skipTest("the log's header as the program writes it: " + raison)
            essais = {"test": ["-d", "1"], "decharge": ["--jusqua", "5", "-d", "1"]}
            processus = {}
            for nom, options in essais.items():
                argv = [os.path.abspath(PROGRAMME), *options, "-c", "0", "-n",
                        "-j", os.path.join(dossier, nom + ".csv")]
                processus[nom] = subprocess.Popen(dans_l_arbre(espaces, arbre, argv), stdin=subprocess.DEVNULL,
                                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            ecrits = {}
            for nom, p in processus.items():
                _, erreur = p.communicate(timeout=20)
                self.assertEqual(p.returncode, 0, "autonomie %s: status %d, %s" % (" ".join(essais[nom]), p.returncode,
                                                                                 erreur.decode("latin-1")))
                with open(os.path.join(dossier, nom + ".csv"), encoding="ascii") as f:
                    ecrits[nom] = f.readline().rstrip("\r\n")
        self.assertEqual(ecrits["test"], documentes[0],
                         "a timed test's log: the header the program writes is not the documented one")
        self.assertEqual(ecrits["decharge"], documentes[1],
                         "a rundown's log: the header the program writes is not the documented one")


if __name__ == "__main__":
    if len(sys.argv) != 2 or not os.access(sys.argv[1], os.X_OK):
        sys.exit("usage: test_documentation.py PATH/TO/autonomie")
    PROGRAMME = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
