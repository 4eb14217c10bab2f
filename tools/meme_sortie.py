#!/usr/bin/env python3
"""Runs two builds of the program over the same random corpus and says where
their outputs differ: standard output, the error stream, the status and every
file written (charts, metrics). For a change that must keep behaviour (a
restructure): build the version before it somewhere, then

    tools/meme_sortie.py AVANT/autonomie build/autonomie [--cas 400] [--graine 1]

The corpus: logs of stepped gauges (energy, charge or both, with read
failures, recalibrations, drain changes, mains, noisy voltages, rundowns,
CR LF, hostile lines), each analysed as text, as JSON and with a chart, pairs
of them compared, and the command line's help, version and refusals. Nothing
here needs a battery; the live runs are the black-box tests' business.
Exit status 0 when every case gives the same bytes, 1 otherwise."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

ENTETE = "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur"
FIN = ",tension_charge_uv,granularite_uwh"
DECHARGE = ",pleine_uwh,pleine_uah,jusqua_pct,duree_s,arret"


def journal(alea):
    """One log as text: a battery drained at a rate that may change, read about once a second."""
    unite = alea.choice(["energie", "charge", "mixte", "pourcentage"])
    pleine = alea.uniform(20e6, 90e6)
    niveau = pleine * alea.uniform(0.2, 1.0)
    watts = alea.uniform(0.5, 45.0) * 1e6 / 3600.0  # µ-units per second
    pas = alea.choice([1e3, 1e4, 5e4, pleine / 100.0, 0.0])
    periode = alea.choice([1.0, 2.03, 8.1, alea.uniform(3, 25)])
    tension = alea.uniform(7e6, 17e6)
    bruit = alea.random() < 0.3
    rundown = alea.random() < 0.3
    crlf = alea.random() < 0.15
    n = alea.choice([5, 40, 200, 900, 3000])
    bascule = alea.uniform(0, n)
    facteur_apres = alea.choice([1.0, 0.5, 1.8])
    saut = alea.random() < 0.2
    lignes = [ENTETE + (DECHARGE if rundown else "") + FIN]
    t = 0.0
    affiche = niveau
    prochaine = alea.uniform(0, periode)
    seuil = alea.randint(0, 60)
    for i in range(n):
        dt = alea.choice([1.0, 1.0, 1.0, alea.uniform(0.9, 1.1), alea.uniform(1, 40)]) if i else 0.0
        t += dt
        rythme = watts * (facteur_apres if t > bascule else 1.0)
        niveau -= rythme * dt
        if saut and abs(t - bascule) < 1.0:
            niveau -= pleine * alea.choice([-0.02, 0.01, 0.05])
        while t >= prochaine:
            affiche = niveau if pas == 0 else (niveau // pas) * pas
            prochaine += periode
        pct = max(0, min(100, int(round(100 * affiche / pleine))))
        v = tension + (alea.uniform(-15e3, 15e3) if bruit else 0.0)
        lisible = alea.random() > 0.02
        secteur = "1" if alea.random() < 0.01 else "0"
        e = c = tc = ""
        if lisible:
            if unite in ("energie", "mixte"):
                e = "%.0f" % affiche
            if unite in ("charge", "mixte"):
                c = "%.0f" % (affiche * 1e6 / tension)
                tc = "%.0f" % v if unite == "mixte" else ""
        ligne = "%.3f,%s,%s,%s,%s,%s,%s" % (t, pct if lisible else "", e, c, "%.0f" % v if lisible else "",
                                           "%.0f" % (rythme * 3600.0) if alea.random() < 0.7 else "", secteur)
        if rundown:
            fin = i == n - 1
            arret = alea.choice(["seuil", "secteur", "illisible", "changees", ""]) if fin else ""
            pe = "%.0f" % pleine if unite in ("energie", "mixte") else ""
            pc = "%.0f" % (pleine * 1e6 / tension) if unite in ("charge", "mixte") else ""
            ligne += ",%s,%s,%d,%s,%s" % (pe, pc, seuil, alea.choice(["", "600"]), arret)
        ligne += ",%s,%s" % (tc, alea.choice(["", "", "10000"]))
        lignes.append(ligne)
    if alea.random() < 0.08:
        lignes.insert(alea.randint(1, len(lignes)), alea.choice(["x,y,z", "1.0,,,,,,", ",,,,,,,,", "\xff\xfe", "9e999,50"]))
    if alea.random() < 0.05:
        lignes[-1] = lignes[-1][: alea.randint(0, len(lignes[-1]))]  # a line cut short
    fin = "\r\n" if crlf else "\n"
    return fin.join(lignes) + (fin if alea.random() < 0.9 else "")


def cas(alea, dossier, nombre):
    """The command lines of the corpus, each run in dossier."""
    fixes = [["--help"], ["--version"], ["-x"], ["--duree", "abc"], ["--json"], ["--analyser"],
             ["--analyser", "absent.csv"], ["--comparer", "absent.csv"], ["--precision", "0", "-d", "5"],
             ["--jusqua", "50"], ["--graphique", "g.svg"], ["--etat", "--duree", "5"], ["-c", "-1"],
             ["--metriques", "m.prom"], ["--analyser", "vide.csv"], ["--comparer", "vide.csv", "vide.csv"]]
    with open(os.path.join(dossier, "vide.csv"), "w") as f:
        f.write("")
    liste = [(argv, None) for argv in fixes]
    noms = []
    for i in range(nombre):
        nom = "j%d.csv" % i
        with open(os.path.join(dossier, nom), "w", newline="") as f:
            f.write(journal(alea))
        noms.append(nom)
        liste.append((["--analyser", nom], None))
        liste.append((["--analyser", nom, "--json"], None))
        liste.append((["--analyser", nom, "--graphique", "g%d.svg" % i], "g%d.svg" % i))
        if i and alea.random() < 0.5:
            autre = alea.choice(noms[:-1])
            liste.append((["--comparer", autre, nom], None))
            liste.append((["--comparer", autre, nom, "--json"], None))
            liste.append((["--comparer", autre, nom, "--graphique", "c%d.svg" % i], "c%d.svg" % i))
    return liste


def executer(programme, argv, dossier, fichier):
    chemin = os.path.join(dossier, fichier) if fichier else None
    if chemin and os.path.exists(chemin):
        os.remove(chemin)
    p = subprocess.run([programme] + argv, cwd=dossier, stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
                       env=dict(os.environ, LC_ALL="C", TZ="UTC"))
    contenu = None
    if chemin and os.path.exists(chemin):
        with open(chemin, "rb") as f:
            contenu = f.read()
    return p.returncode, p.stdout, p.stderr, contenu


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("avant")
    parser.add_argument("apres")
    parser.add_argument("--cas", type=int, default=300, help="logs drawn (default 300)")
    parser.add_argument("--graine", type=int, default=1)
    args = parser.parse_args()
    alea = random.Random(args.graine)
    with tempfile.TemporaryDirectory() as dossier:
        liste = cas(alea, dossier, args.cas)
        differences = 0
        for argv, fichier in liste:
            a = executer(os.path.abspath(args.avant), argv, dossier, fichier)
            b = executer(os.path.abspath(args.apres), argv, dossier, fichier)
            if a != b:
                differences += 1
                quoi = [n for n, x, y in zip(("statut", "sortie", "erreurs", "fichier"), a, b) if x != y]
                print("differe (%s): autonomie %s" % (", ".join(quoi), " ".join(argv)))
        print("%d cas, %d differences" % (len(liste), differences))
        return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
