"""The wait for a key on a real pseudo-terminal, Linux's own.

    python3 test_terminal.py PATH/autonomie [GROUP...]

The program runs as a job of a tiny job-control shell, in its own process
group in the terminal's foreground, the way an interactive shell starts it:
the kernel would drop a stop sent to a group without such a parent. The test
keeps the terminal open itself, so that it reads what the program leaves
behind for the next reader. Needs root, as test_executable.py; elsewhere the
tests are skipped, but never when CI=true.
"""

import os
import select
import signal
import sys
import unittest

import durees
from batterie_simulee import BatterieSimulee, exiger
from lancement import ATTENTE, HORODATE, Job, choisir_programme, ecran


# The wait is what these tests look at: the second of the test before it keeps
# no processor busy.
SANS_CHARGE = ("-c", "0")


def nom(numero):
    try:
        return signal.Signals(numero).name
    except ValueError:
        return "SIGRTMIN+%d" % (numero - signal.SIGRTMIN)


class Terminal(unittest.TestCase):

    def test_touches(self):
        """One key ends the wait with nothing echoed, whatever it sends: the
        rest of an escape sequence, and keys struck with it, never reach the
        next reader of the terminal. Ctrl+Z is a key; Ctrl+C ends the program."""
        touches = {
            "lettre": (b"k", 0),
            "fleche": (b"\x1b[A", 0),
            "F5": (b"\x1b[15~", 0),
            "Ctrl+Z": (b"\x1a", 0),
            "plusieurs": (b"abc\x1b[B", 0),
            "Ctrl+C": (b"\x03", -signal.SIGINT),
        }
        for nom, (touche, statut) in touches.items():
            with self.subTest(touche=nom), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=SANS_CHARGE)
                origine = job.jusqu_a_l_attente()
                os.write(job.maitre, touche)
                self.assertEqual(job.statut(), statut)
                self.assertEqual(job.modes(), origine)
                ecrit, restant = job.reste()
                self.assertEqual(ecrit, b"\r\n" if statut == 0 else b"", "the key was echoed or more was written")
                self.assertEqual(restant, b"", "part of the key was left for the next reader")

    def test_signaux(self):
        """A signal that ends the program gives the terminal its modes back
        first, and the program still ends by that signal."""
        for numero in (signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM, signal.SIGALRM,
                       signal.SIGUSR1, signal.SIGUSR2, signal.SIGPIPE, signal.SIGRTMIN + 2):
            with self.subTest(signal=nom(numero)), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=SANS_CHARGE)
                origine = job.jusqu_a_l_attente()
                os.kill(job.pid, numero)
                self.assertEqual(job.statut(), -numero)
                self.assertEqual(job.modes(), origine)
                self.assertEqual(job.reste(), (b"", b""))

    def test_signal_ignore(self):
        """A signal ignored by whoever started the program stays ignored
        during the wait, as nohup expects."""
        for numero in (signal.SIGHUP, signal.SIGPIPE):
            with self.subTest(signal=nom(numero)), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, ignores=(numero,), options=SANS_CHARGE)
                origine = job.jusqu_a_l_attente()
                os.kill(job.pid, numero)
                job.signal_traite(numero)
                os.write(job.maitre, b"k")
                self.assertEqual(job.statut(), 0)
                self.assertEqual(job.modes(), origine)
                self.assertEqual(job.reste(), (b"\r\n", b""))

    def test_arret(self):
        """Stopped from outside, the program hands the shell its terminal as it
        was; brought back to the foreground, it waits for a key again and says
        so. A SIGCONT without a stop changes nothing."""
        for numero in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=nom(numero)), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=SANS_CHARGE)
                origine = job.jusqu_a_l_attente()
                os.kill(job.pid, signal.SIGCONT)
                job.signal_traite(signal.SIGCONT)
                os.kill(job.pid, numero)
                self.assertEqual(int(job.rapport(b"arret")), numero)
                self.assertEqual(job.modes(), origine, "stopped with the wait's modes")
                os.write(job.ordres, b"f")
                job.lire_jusqu_a(ATTENTE, fois=2)
                job.assertions_brutes()
                os.write(job.maitre, b"k")
                self.assertEqual(job.statut(), 0)
                self.assertEqual(job.modes(), origine)
                self.assertEqual(job.reste(), (ATTENTE + b"\r\n", b""))


class Progression(unittest.TestCase):

    def test_ligne_de_progression(self):
        """On a terminal the load counts its seconds on one line of the error
        stream, rewritten in place and erased at the end: the screen then
        shows the report as without it. Never with --json."""
        for options, attendue in [((), True), (("--precis",), True), (("--json",), False)]:
            with self.subTest(options=options), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=("--duree", "3", "--sans-attente", "-c", "0") + options)
                self.assertEqual(job.statut(), 0)
                while select.select([job.maitre], [], [], 0.2)[0]:
                    job.sortie += os.read(job.maitre, 4096)
                self.assertEqual(b"Test en cours : 1 s sur 3 s" in job.sortie, attendue, job.sortie)
                lignes = ecran(job.sortie)
                self.assertFalse([ligne for ligne in lignes if b"Test en cours" in ligne], lignes)
                if not options:
                    self.assertRegex(lignes[-2], rb"^DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON \d+ minutes$")
                    self.assertRegex(lignes[-4], rb"^La batterie a perdu \d+ %en l'espace de 3 secondes ;$")

    def test_terminal_etroit(self):
        """On a narrow terminal the progress line is cut to its width, never
        wrapped: the rows left are the report's alone, as they would wrap
        without it."""
        for colonnes in (20, 30):
            for options in ((), ("--precis",)):
                with self.subTest(colonnes=colonnes, options=options), BatterieSimulee(60) as batterie:
                    batterie.decharger(30, 1_000, 0.25)  # the power shows after a second or so
                    job = Job(self, batterie, options=("--duree", "3", "--sans-attente", "-c", "0") + options,
                              colonnes=colonnes)
                    self.assertEqual(job.statut(), 0)
                    while select.select([job.maitre], [], [], 0.2)[0]:
                        job.sortie += os.read(job.maitre, 4096)
                    self.assertIn(b"\rTest en cours"[:colonnes], job.sortie)
                    # Each line of the report on as many rows as it needs.
                    attendues = [ligne[debut:debut + colonnes].rstrip(b" ") for ligne in ecran(job.sortie)
                                 for debut in range(0, max(len(ligne), 1), colonnes)]
                    self.assertEqual(ecran(job.sortie, colonnes), attendues)

    def test_signal_pendant_la_charge(self):
        """A signal that ends the program during the load erases the progress
        line first, and the program still ends by that signal."""
        for numero in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=nom(numero)), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=("--duree", "30", "--sans-attente", "-c", "0"))
                job.lire_jusqu_a(b"Test en cours : 1 s sur 30 s")
                os.kill(job.pid, numero)
                self.assertEqual(job.statut(), -numero)
                while select.select([job.maitre], [], [], 0.2)[0]:
                    job.sortie += os.read(job.maitre, 4096)
                lignes = ecran(job.sortie)
                self.assertEqual(lignes[-1], b"", lignes)
                self.assertRegex(lignes[-2], b"\\A" + HORODATE + b"\\Z")


def main():
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit("usage: test_terminal.py PATH/autonomie [GROUP...] [unittest options]")
    choisir_programme(sys.argv.pop(1))
    exiger("terminal tests of the executable")
    durees.lancer()


if __name__ == "__main__":
    main()
