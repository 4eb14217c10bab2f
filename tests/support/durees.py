"""The black-box suites' runner: unittest's own, which also tells how long
each test took, the slowest first, so that a slow one shows in CTest's log.

    python3 test_executable.py PATH/autonomie [GROUP...]

A group is one of the suite's classes (Journal) or one of its tests
(Precis.test_refus); without any, every test runs. CTest runs one group an
entry, several entries at once.
"""

import sys
import time
import unittest


class _Resultat(unittest.TextTestResult):

    def __init__(self, *arguments, **options):
        super().__init__(*arguments, **options)
        self.durees = []
        self._debut = None

    def startTest(self, test):
        self._debut = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        self.durees.append((time.monotonic() - self._debut, test.id()))


class _Lanceur(unittest.TextTestRunner):
    resultclass = _Resultat

    def run(self, test):
        resultat = super().run(test)
        if resultat.durees:
            self.stream.writeln("Slowest tests:")
            for duree, nom in sorted(resultat.durees, reverse=True)[:5]:
                self.stream.writeln("%7.1f s  %s" % (duree, nom))
        return resultat


def lancer():
    """unittest.main on what is left of sys.argv: the groups to run."""
    unittest.main(module="__main__", testRunner=_Lanceur(stream=sys.stderr, verbosity=2))
