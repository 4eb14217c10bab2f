"""Running the real executable against a simulated battery.

Every way the tests, the benchmark and tools/essai_simule.py start a program
inside the simulated battery's mount namespace is here: a whole run fed at
once, a run whose input stays open and silent, a run read as it writes, a job
on a pseudo-terminal under a tiny job-control shell, and a run on the caller's
own terminal. The texts and patterns the test suites share are here too.

The program to run is set once, by choisir_programme(); under Wine,
preparer_wine() makes the prefix first, or takes the one made for all.
"""

import atexit
import fcntl
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time

COMMANDE = []  # the program, with wine before it under Wine; filled in place so that importers see it

PROMPT = (b"Entree la duree du test en seconde (minimum 120s recommandees)\n"
          b"Notez que la pr\xe9cision du test depend de la celle-ci.\n")
# The wait for a key: its prompt, and the whole of what it writes. Wine's
# command interpreter speaks English, and ends no line when its input is not
# a console.
ATTENTE = b"Appuyez sur une touche pour continuer..."
PAUSE = ATTENTE + b"\n"
ATTENTE_WINE = b"Press any key to continue..."
PAUSE_WINE = ATTENTE_WINE + b" "
# A time stamp as asctime() writes it, and the report's line of one.
HORODATE = rb"[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4}"
HEURE = HORODATE + rb"\n"
DELAI_MAX = 30  # seconds any one step may take before a test gives up
SONDE = b"sonde\n"  # typed once the program is gone; its echo ends the program's output

# On a busy machine the load may get less than its core, and the program
# rightly says so; the tests of everything else must not depend on it.
OCCUPATION = rb"Attention : le processeur n'a ete occupe que pendant (\d+) % du test ; l'estimation est faussee\.\n"


def lignes(octets):
    return octets.replace(b"\r\n", b"\n")


def flux_erreurs(octets):
    """The error stream as the tests compare it: line feeds, and without the
    warning of a load that did not get its core."""
    return re.sub(OCCUPATION, b"", lignes(octets))


def chargeur_wine():
    """The Wine loader: $WINE, wine by default (wine64 for a 64-bit build)."""
    return os.environ.get("WINE") or "wine"


def choisir_programme(chemin, wine=False):
    """The executable every run below starts; a Windows one runs under Wine."""
    COMMANDE[:] = ([chargeur_wine()] if wine else []) + [os.path.abspath(chemin)]


# A prefix made once for several runs of the suites (CTest's Windows entries
# share one, through prefixe_wine.py): its path, where there is one.
PREFIXE_PARTAGE = "AUTONOMIE_WINE_PREFIXE"


def _environnement_wine(prefixe):
    os.environ.update(WINEPREFIX=prefixe, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")


def demarrer_wine(prefixe):
    """Makes the prefix, whose first start takes seconds, and starts its
    server, which stays until arreter_wine(): by default it quits 3 s after
    its last client, and a client that comes as it quits loses its connection."""
    _environnement_wine(prefixe)
    # Detached from the caller's streams, which CTest reads until they close.
    subprocess.run(["wineserver", "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, timeout=60)
    subprocess.run([chargeur_wine(), "cmd", "/c", "exit"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300, check=True)


def arreter_wine():
    """Stops the server of the prefix in WINEPREFIX, and every program of it."""
    subprocess.run(["wineserver", "-k"], check=False)


def preparer_wine():
    """The shared prefix when there is one; else a private one, made now and
    removed at exit."""
    partage = os.environ.get(PREFIXE_PARTAGE)
    if partage:
        _environnement_wine(partage)
        return
    prefixe = tempfile.mkdtemp(prefix="wine-")
    atexit.register(shutil.rmtree, prefixe, ignore_errors=True)
    atexit.register(arreter_wine)
    demarrer_wine(prefixe)


def commande(batterie, *arguments, avant=()):
    """The program with its arguments, inside the battery's namespace; avant
    is a command that runs it in there (setpriv, prlimit...)."""
    return batterie.commande([*avant, *COMMANDE, *arguments])


def executer(batterie, entree, *arguments, **options):
    """A whole run fed with entree at once; returns (status, stdout, stderr)."""
    fini = subprocess.run(commande(batterie, *arguments), input=entree, capture_output=True,
                          timeout=DELAI_MAX, check=False, **options)
    return fini.returncode, lignes(fini.stdout), flux_erreurs(fini.stderr)


def executer_sans_entree(test, batterie, *arguments, limite=DELAI_MAX):
    """A run whose standard input stays open and silent: it must end on its
    own within limite seconds, without waiting for a key. Returns (status,
    stdout, stderr)."""
    processus = subprocess.Popen(commande(batterie, *arguments), stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        processus.wait(timeout=limite)
    except subprocess.TimeoutExpired:
        processus.kill()
        processus.wait()
        test.fail("%s waited instead of ending" % (arguments,))
    finally:
        processus.stdin.close()
    sortie, flux_erreur = processus.stdout.read(), processus.stderr.read()
    processus.stdout.close()
    processus.stderr.close()
    return processus.returncode, lignes(sortie), flux_erreurs(flux_erreur)


def executer_au_premier_plan(batterie, argv):
    """argv inside the battery's namespace, on the caller's own terminal, as
    a person runs a program by hand; returns its status, 130 after Ctrl+C."""
    try:
        return subprocess.call(batterie.commande(argv))
    except KeyboardInterrupt:
        return 130


def _prioritaire():
    try:
        os.setpriority(os.PRIO_PROCESS, 0, -10)
    except PermissionError:  # a container may refuse it even to root
        pass


class Execution:
    """One run of the program through pipes, read as it writes; a test that
    fails half-way leaves no program behind. entree: its standard input, a
    pipe by default (subprocess.DEVNULL: the null device). prioritaire: ahead of the
    machine's other work (root), for a test of the processor time the load
    takes that must not depend on what else runs."""

    def __init__(self, test, batterie, *arguments, avant=(), prioritaire=False, entree=subprocess.PIPE):
        self.processus = subprocess.Popen(commande(batterie, *arguments, avant=avant), stdin=entree,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          preexec_fn=_prioritaire if prioritaire else None)
        self.sortie = b""
        test.addCleanup(self.nettoyer)

    def nettoyer(self):
        if self.processus.returncode is None and self.processus.poll() is None:
            self.processus.kill()
            self.processus.wait()
        for flux in (self.processus.stdin, self.processus.stdout, self.processus.stderr):
            if flux is not None:
                flux.close()

    def attendre(self, motif):
        """Reads standard output until the pattern shows; returns the moment."""
        limite = time.monotonic() + DELAI_MAX
        fd = self.processus.stdout.fileno()
        while not re.search(motif, lignes(self.sortie)):
            reste = limite - time.monotonic()
            if reste <= 0 or not select.select([fd], [], [], reste)[0]:
                raise AssertionError("%r never came; output so far: %r" % (motif, self.sortie))
            morceau = os.read(fd, 4096)
            if not morceau:
                raise AssertionError("output ended before %r: %r" % (motif, self.sortie))
            self.sortie += morceau
        return time.monotonic()

    def ecrire(self, octets):
        self.processus.stdin.write(octets)
        self.processus.stdin.flush()

    def en_vie_apres(self, secondes):
        try:
            self.processus.wait(timeout=secondes)
            return False
        except subprocess.TimeoutExpired:
            return True

    def finir(self):
        """Closes standard input; returns (status, stdout, stderr, processor seconds,
        None when the program was already waited for)."""
        if self.processus.stdin is not None:
            self.processus.stdin.close()
        self.sortie += self.processus.stdout.read()
        self.erreurs_brutes = lignes(self.processus.stderr.read())
        cpu = None
        if self.processus.returncode is None:
            _, statut, usage = os.wait4(self.processus.pid, 0)
            self.processus.returncode = os.waitstatus_to_exitcode(statut)
            cpu = usage.ru_utime + usage.ru_stime
        return self.processus.returncode, lignes(self.sortie), flux_erreurs(self.erreurs_brutes), cpu


def shell(argv, ignores, rapports, ordres):
    """The pty's session leader: starts argv as a foreground job, with the
    signals ignores ignored, and on its stop takes the terminal back until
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
        os.execvp(argv[0], argv)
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
    """One run of the program under the shell, on a fresh pseudo-terminal,
    which the test keeps open itself so that it reads what the program leaves
    behind for the next reader."""

    def __init__(self, test, batterie, ignores=(), options=(), colonnes=None):
        self.maitre, self.esclave = os.openpty()
        if colonnes is not None:
            fcntl.ioctl(self.esclave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, colonnes, 0, 0))
        self.rapports, rapports = os.pipe()
        ordres, self.ordres = os.pipe()
        self.shell = os.fork()
        if self.shell == 0:
            try:
                os.close(self.maitre)
                os.close(self.rapports)
                os.close(self.ordres)
                os.login_tty(self.esclave)
                shell(commande(batterie, *options), ignores, rapports, ordres)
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
        self.lire_jusqu_a(PROMPT.replace(b"\n", b"\r\n"))  # the terminal ends its lines with CR LF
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


def ecran(sortie, colonnes=None):
    """The rows a terminal shows after sortie: a carriage return goes back
    to the start of the row, and what follows overwrites what was there.
    With colonnes, a character written past the last column goes to the
    start of a new row, as xterm wraps its lines."""
    lignes_ = [[]]
    colonne = 0
    for octet in sortie:
        if octet == 0x0D:
            colonne = 0
        elif octet == 0x0A:
            lignes_.append([])
            colonne = 0
        else:
            if colonne == colonnes:
                lignes_.append([])
                colonne = 0
            ligne = lignes_[-1]
            ligne.extend([0x20] * (colonne + 1 - len(ligne)))
            ligne[colonne] = octet
            colonne += 1
    return [bytes(ligne).rstrip(b" ") for ligne in lignes_]
