"""Reading a PNG with the standard library, for checking rendered charts.

Handles what rsvg-convert writes: 8 bits a channel, grey, RGB or RGBA, with
or without alpha, not interlaced.
"""

import struct
import zlib

CANAUX = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type: channels


class Image:
    """Pixels as rows of bytes; pixel(x, y) gives (r, g, b) over white."""

    def __init__(self, largeur, hauteur, canaux, lignes):
        self.largeur = largeur
        self.hauteur = hauteur
        self.canaux = canaux
        self.lignes = lignes

    def pixel(self, x, y):
        ligne = self.lignes[y]
        valeurs = ligne[x * self.canaux:(x + 1) * self.canaux]
        if self.canaux <= 2:
            rgb = (valeurs[0],) * 3
        else:
            rgb = tuple(valeurs[:3])
        if self.canaux in (2, 4):  # composed over white, as a viewer shows it
            alpha = valeurs[-1] / 255
            rgb = tuple(round(c * alpha + 255 * (1 - alpha)) for c in rgb)
        return rgb


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def lire(chemin):
    with open(chemin, "rb") as f:
        donnees = f.read()
    if donnees[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG" % chemin)
    position = 8
    idat = b""
    entete = None
    while position < len(donnees):
        longueur, genre = struct.unpack(">I4s", donnees[position:position + 8])
        contenu = donnees[position + 8:position + 8 + longueur]
        position += 12 + longueur
        if genre == b"IHDR":
            entete = struct.unpack(">IIBBBBB", contenu)
        elif genre == b"IDAT":
            idat += contenu
        elif genre == b"IEND":
            break
    largeur, hauteur, profondeur, couleur, _, _, entrelace = entete
    if profondeur != 8 or couleur not in CANAUX or entrelace:
        raise ValueError("PNG of depth %d, colour type %d, interlace %d not handled" % (profondeur, couleur, entrelace))
    canaux = CANAUX[couleur]
    brut = zlib.decompress(idat)
    pas = largeur * canaux
    lignes = []
    precedente = bytearray(pas)
    for y in range(hauteur):
        debut = y * (pas + 1)
        filtre = brut[debut]
        ligne = bytearray(brut[debut + 1:debut + 1 + pas])
        for i in range(pas):
            gauche = ligne[i - canaux] if i >= canaux else 0
            haut = precedente[i]
            haut_gauche = precedente[i - canaux] if i >= canaux else 0
            if filtre == 1:
                ligne[i] = (ligne[i] + gauche) & 0xFF
            elif filtre == 2:
                ligne[i] = (ligne[i] + haut) & 0xFF
            elif filtre == 3:
                ligne[i] = (ligne[i] + (gauche + haut) // 2) & 0xFF
            elif filtre == 4:
                ligne[i] = (ligne[i] + _paeth(gauche, haut, haut_gauche)) & 0xFF
        lignes.append(bytes(ligne))
        precedente = ligne
    return Image(largeur, hauteur, canaux, lignes)
