"""The Wine prefix that CTest's Windows entries share, so that each does not
make its own (seconds of work each, all at once):

    WINE=/usr/lib/wine/wine64 python3 prefixe_wine.py demarrer DOSSIER
    python3 prefixe_wine.py arreter DOSSIER

demarrer makes the prefix anew and leaves its server running; the entries
find it through AUTONOMIE_WINE_PREFIXE and never stop it; arreter stops it
and removes the prefix.
"""

import os
import shutil
import sys

from lancement import arreter_wine, demarrer_wine


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("demarrer", "arreter"):
        sys.exit("usage: prefixe_wine.py demarrer|arreter DOSSIER")
    prefixe = os.path.abspath(sys.argv[2])
    os.environ["WINEPREFIX"] = prefixe
    if os.path.isdir(prefixe):  # left by a run that was cut short
        arreter_wine()
        shutil.rmtree(prefixe)
    if sys.argv[1] == "demarrer":
        os.makedirs(prefixe)
        demarrer_wine(prefixe)


if __name__ == "__main__":
    main()
