"""The wait for a key on a real pseudo-terminal, Linux's own.

    python3 test_terminal.py PATH/autonomie

The program runs as a job of a tiny job-control shell, in its own process
group in the terminal's foreground, the way an interactive shell starts it:
the kernel would drop a stop sent to a group without such a parent. The test
keeps the terminal open itself, so that it reads what the program leaves
behind for the next reader. Needs root, as test_executable.py; elsewhere the
tests are skipped, but never when CI=true.
"""

import os
import re
import resource
import select
import signal
import sys
import termios
import time
import unittest

from batterie_simulee import BatterieSimulee, exiger

COMMANDE = []  # the program to run, from the command line

PROMPT = b"Notez que la pr\xe9cision du test depend de la celle-ci.\r\n"
ATTENTE = b"Appuyez sur une touche pour continuer..."
SONDE = b"sonde\n"  # typed once the program is gone; its echo ends the program's output
DELAI_MAX = 30  # seconds any one step may take before a test gives up


def shell(commande, ignores, rapports, ordres):
    """The pty's session leader: starts commande as a foreground job, with
    the signals ignores ignored, and on its stop takes the terminal back until
    the test says fg. Reports on the pipe rapports: the job's pid, each stop,
    and its exit status."""
    job = os.fork()
    if job == 0:
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(0, os.getpgrp())
        # Python ignores these; a shell hands its jobs the defaults.
        for numero in (signal.SIGTTOU, signal.SIGPIPE, signal.SIGXFSZ):
            signal.signal(numero, signal.SIG_DFL)
        for numero in ignores:
            signal.signal(numero, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # QUIT and the like dump no core
        os.execvp(commande[0], commande)
    try:
        os.setpgid(job, job)
    except OSError:  # the job has done it and moved on to exec
        pass
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.write(rapports, b"pid %d\n" % job)
    while True:
        _, statut = os.waitpid(job, os.WUNTRACED)
        if not os.WIFSTOPPED(statut):
            os.write(rapports, b"fin %d\n" % os.waitstatus_to_exitcode(statut))
            return
        os.tcsetpgrp(0, os.getpgrp())
        os.write(rapports, b"arret %d\n" % os.WSTOPSIG(statut))
        os.read(ordres, 1)
        os.tcsetpgrp(0, job)
        os.killpg(job, signal.SIGCONT)


class Job:
    """One run of the program under the shell, on a fresh pseudo-terminal."""

    def __init__(self, test, batterie, ignores=(), options=()):
        self.maitre, self.esclave = os.openpty()
        self.rapports, rapports = os.pipe()
        ordres, self.ordres = os.pipe()
        self.shell = os.fork()
        if self.shell == 0:
            try:
                os.close(self.maitre)
                os.close(self.rapports)
                os.close(self.ordres)
                os.login_tty(self.esclave)
                shell(batterie.commande(COMMANDE + list(options)), ignores, rapports, ordres)
            finally:
                os._exit(0)  # pylint: disable=protected-access
        os.close(rapports)
        os.close(ordres)
        self.lignes = b""
        self.sortie = b""
        self.pid = None
        self.fini = False
        test.addCleanup(self.nettoyer)
        self.pid = int(self.rapport(b"pid"))

    def nettoyer(self):
        if self.pid is not None and not self.fini:
            os.kill(self.pid, signal.SIGKILL)
        os.close(self.ordres)
        os.waitpid(self.shell, 0)
        for fd in (self.rapports, self.maitre, self.esclave):
            os.close(fd)

    def rapport(self, mot):
        """The shell's next report, which must begin with mot; returns the rest."""
        limite = time.monotonic() + DELAI_MAX
        while b"\n" not in self.lignes:
            if not select.select([self.rapports], [], [], max(0, limite - time.monotonic()))[0]:
                raise AssertionError("the shell never reported %r" % mot)
            morceau = os.read(self.rapports, 4096)
            if not morceau:
                raise AssertionError("the shell ended before reporting %r" % mot)
            self.lignes += morceau
        ligne, self.lignes = self.lignes.split(b"\n", 1)
        premier, _, reste = ligne.partition(b" ")
        if premier != mot:
            raise AssertionError("the shell reported %r, not %r" % (ligne, mot))
        return reste

    def lire_jusqu_a(self, texte, fois=1):
        """Reads the terminal's output until texte has shown fois times."""
        limite = time.monotonic() + DELAI_MAX
        while self.sortie.count(texte) < fois:
            if not select.select([self.maitre], [], [], max(0, limite - time.monotonic()))[0]:
                raise AssertionError("%r never came: %r" % (texte, self.sortie))
            self.sortie += os.read(self.maitre, 4096)

    def modes(self):
        return termios.tcgetattr(self.esclave)

    def attendre_modes_bruts(self):
        """Polls the terminal's modes until the wait has put echo and line
        editing off; returns them."""
        limite = time.monotonic() + DELAI_MAX
        while True:
            modes = self.modes()
            if not modes[3] & (termios.ECHO | termios.ICANON) or time.monotonic() > limite:
                return modes
            time.sleep(0.001)

    def jusqu_a_l_attente(self):
        """Answers the duration and waits for the wait for a key; returns the
        terminal's modes from before."""
        self.lire_jusqu_a(PROMPT)
        origine = self.modes()
        os.write(self.maitre, b"1\n")
        self.lire_jusqu_a(ATTENTE)
        self.assertions_brutes()
        return origine

    def assertions_brutes(self):
        lflag = self.attendre_modes_bruts()[3]
        if lflag & (termios.ECHO | termios.ICANON):
            raise AssertionError("the wait does not read a bare key")

    def statut(self):
        statut = int(self.rapport(b"fin"))
        self.fini = True
        return statut

    def reste(self):
        """Once the program has ended: what it wrote after its prompt, and
        what the next reader of the terminal reads before the line it types."""
        os.write(self.maitre, SONDE)
        self.lire_jusqu_a(SONDE.replace(b"\n", b"\r\n"))
        ecrit = self.sortie.split(ATTENTE, 1)[1].rsplit(SONDE.replace(b"\n", b"\r\n"), 1)[0]
        if not select.select([self.esclave], [], [], DELAI_MAX)[0]:
            raise AssertionError("the terminal never gave its line")
        ligne = os.read(self.esclave, 4096)
        return ecrit, ligne[:-len(SONDE)] if ligne.endswith(SONDE) else ligne

    def signal_traite(self, numero):
        """Once numero has reached the program's handler (if it has one)."""
        limite = time.monotonic() + DELAI_MAX
        masque = 1 << (numero - 1)
        while time.monotonic() < limite:
            with open("/proc/%d/status" % self.pid, encoding="ascii") as f:
                pendants = re.findall(r"^(?:SigPnd|ShdPnd):\s*([0-9a-f]+)$", f.read(), re.M)
            if not any(int(p, 16) & masque for p in pendants):
                return
            time.sleep(0.001)
        raise AssertionError("signal %d stayed pending" % numero)


def ecran(sortie):
    """The lines a terminal shows after sortie: a carriage return goes back
    to the start of the line, and what follows overwrites what was there."""
    lignes = [[]]
    colonne = 0
    for octet in sortie:
        if octet == 0x0D:
            colonne = 0
        elif octet == 0x0A:
            lignes.append([])
            colonne = 0
        else:
            ligne = lignes[-1]
            ligne.extend([0x20] * (colonne + 1 - len(ligne)))
            ligne[colonne] = octet
            colonne += 1
    return [bytes(ligne).rstrip(b" ") for ligne in lignes]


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
                job = Job(self, batterie)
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
                job = Job(self, batterie)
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
                job = Job(self, batterie, ignores=(numero,))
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
                job = Job(self, batterie)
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
                job = Job(self, batterie, options=("--duree", "3", "--sans-attente") + options)
                self.assertEqual(job.statut(), 0)
                while select.select([job.maitre], [], [], 0.2)[0]:
                    job.sortie += os.read(job.maitre, 4096)
                self.assertEqual(b"Test en cours : 1 s sur 3 s" in job.sortie, attendue, job.sortie)
                lignes = ecran(job.sortie)
                self.assertFalse([ligne for ligne in lignes if b"Test en cours" in ligne], lignes)
                if not options:
                    self.assertRegex(lignes[-2], rb"^DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON \d+ minutes$")
                    self.assertRegex(lignes[-4], rb"^La batterie a perdu \d+ %en l'espace de 3 secondes ;$")

    def test_signal_pendant_la_charge(self):
        """A signal that ends the program during the load erases the progress
        line first, and the program still ends by that signal."""
        for numero in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=nom(numero)), BatterieSimulee(60) as batterie:
                job = Job(self, batterie, options=("--duree", "30", "--sans-attente"))
                job.lire_jusqu_a(b"Test en cours : 1 s sur 30 s")
                os.kill(job.pid, numero)
                self.assertEqual(job.statut(), -numero)
                while select.select([job.maitre], [], [], 0.2)[0]:
                    job.sortie += os.read(job.maitre, 4096)
                lignes = ecran(job.sortie)
                self.assertEqual(lignes[-1], b"", lignes)
                self.assertRegex(lignes[-2], rb"^\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$")


def main():
    global COMMANDE
    if len(sys.argv) < 2 or sys.argv[1].startswith("-"):
        sys.exit("usage: test_terminal.py PATH/autonomie [unittest options]")
    COMMANDE = [os.path.abspath(sys.argv.pop(1))]
    exiger("terminal tests of the executable")
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
