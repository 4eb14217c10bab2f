"""Runs a Windows console program under Wine, in a private prefix made for
it and removed after (or the one of AUTONOMIE_WINE_PREFIXE, which CTest's
entries share), and exits with its status:

    WINE=/usr/lib/wine/wine64 python3 sous_wine.py PROGRAMME.exe [ARGUMENTS...]

What CTest runs the Windows unit tests with.
"""

import subprocess
import sys

from lancement import chargeur_wine, preparer_wine


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: sous_wine.py PROGRAMME.exe [ARGUMENTS...]")
    preparer_wine()
    fini = subprocess.run([chargeur_wine(), *sys.argv[1:]], stdin=subprocess.DEVNULL, check=False)
    sys.exit(fini.returncode)


if __name__ == "__main__":
    main()
