"""The texts of a chart the program drew, as boxes: each must stay inside the
picture and off every other, and where a renderer is at hand, the program's
estimate of a text's width must hold the text as it is really drawn.

A text's width is the program's own estimate, which it writes as the text's
textLength; its height runs from a little above the capitals to below the
descenders, as the program places its labels.
"""

import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import image_png

SVG = "{http://www.w3.org/2000/svg}"
MONTEE, DESCENTE = 0.80, 0.25
TOURNE = re.compile(r"translate\(([-\d.]+),([-\d.]+)\) rotate\(([-\d.]+)\)")


def boites(racine):
    """(text, (x0, y0, x1, y1)) for every text of the document."""
    resultat = []
    for texte in racine.iter(SVG + "text"):
        taille = float(texte.get("font-size"))
        longueur = float(texte.get("textLength"))
        debut = {"start": 0.0, "middle": -longueur / 2, "end": -longueur}[texte.get("text-anchor")]
        haut, bas = -MONTEE * taille, DESCENTE * taille
        tourne = TOURNE.fullmatch(texte.get("transform") or "")
        if tourne:
            x, y, angle = (float(v) for v in tourne.groups())
            if angle == -90:  # reads upwards: along -y, its top towards -x
                boite = (x + haut, y - debut - longueur, x + bas, y - debut)
            else:  # 90, reads downwards: along +y, its top towards +x
                boite = (x - bas, y + debut, x - haut, y + debut + longueur)
        else:
            x, y = float(texte.get("x")), float(texte.get("y"))
            boite = (x + debut, y + haut, x + debut + longueur, y + bas)
        resultat.append((texte.text or "", boite))
    return resultat


def chevauchent(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def verifier_textes(test, chemin, rendre=True):
    """No text leaves the picture or lies over another; the title's lines and
    the legend, rendered, fall inside their estimated boxes."""
    racine = ET.parse(chemin).getroot()
    largeur, hauteur = float(racine.get("width")), float(racine.get("height"))
    textes = boites(racine)
    test.assertTrue(textes)
    for texte, (x0, y0, x1, y1) in textes:
        test.assertTrue(0 <= x0 and x1 <= largeur and 0 <= y0 and y1 <= hauteur,
                        "%r leaves the picture: %s" % (texte, (x0, y0, x1, y1)))
    for i, (texte, boite) in enumerate(textes):
        for autre, sienne in textes[i + 1:]:
            test.assertFalse(chevauchent(boite, sienne), "%r lies over %r" % (texte, autre))
    if rendre and shutil.which("rsvg-convert"):
        verifier_rendu(test, chemin, racine)


def verifier_rendu(test, chemin, racine):
    """The header's texts as a renderer draws them: their ink within their
    boxes (a pixel's slack for anti-aliasing), and the estimate no more than
    a fifth wider than the ink, so that it is a width, not a guess."""
    png = chemin + ".texte.png"
    subprocess.run(["rsvg-convert", "-o", png, chemin], check=True, timeout=60)
    image = image_png.lire(png)
    entete = [e for g in racine.iter(SVG + "g") if g.get("id") in ("titre", "legende")
              for e in g.iter(SVG + "text")]
    test.assertTrue(entete)
    for element in entete:
        (_, (x0, y0, x1, y1)), = boites(_seul(element))
        # Beyond the box, but short of the legend's samples around it.
        colonnes = [x for x in range(max(0, int(x0) - 5), min(image.largeur, int(x1) + 12))
                    if any(sum(image.pixel(x, y)) < 450 for y in range(int(y0) + 1, min(image.hauteur, int(y1))))]
        test.assertTrue(colonnes, element.text)
        test.assertGreaterEqual(min(colonnes), x0 - 1.5, element.text)
        test.assertLessEqual(max(colonnes), x1 + 1.5, element.text)
        test.assertGreaterEqual(max(colonnes) - min(colonnes) + 1, 0.8 * (x1 - x0), element.text)


def _seul(element):
    racine = ET.Element(SVG + "svg")
    racine.append(element)
    return racine
