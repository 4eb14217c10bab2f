// The terminal on POSIX systems: the wait for a key in raw mode, closed
// standard streams, the progress line and the signals that must not leave
// the terminal in a mess.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <initializer_list>

#include "plateforme/terminal.h"

namespace {

// The wait's prompt, for the stop handler to show it again.
std::string_view invite;

// The signals whose default action ends the process, real-time ones aside.
constexpr std::array signauxFatals{
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGIO
    SIGIO,
#elif defined(SIGPOLL)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr std::array signauxArret{SIGTSTP, SIGTTIN, SIGTTOU};

termios modesSauves{};
termios modesBruts{};
// Set while the terminal may hold modesBruts: whoever ends or stops the
// program puts modesSauves back first.
volatile std::sig_atomic_t enModeBrut = 0;
// Set by a SIGCONT, so that only a real stop shows the prompt again.
volatile std::sig_atomic_t repris = 0;

void restaurerModes()
{
    if (enModeBrut != 0) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modesSauves);
        enModeBrut = 0;
    }
}

void changerBlocage(int comment, int numero)
{
    sigset_t seul;
    ::sigemptyset(&seul);
    ::sigaddset(&seul, numero);
    ::sigprocmask(comment, &seul, nullptr);
}

void bloquer(int numero)
{
    changerBlocage(SIG_BLOCK, numero);
}

void debloquer(int numero)
{
    changerBlocage(SIG_UNBLOCK, numero);
}

// Width of the progress line on the screen, 0 when there is none.
volatile std::sig_atomic_t largeurProgression = 0;

void effacerLigneDeProgression()
{
    constexpr char espaces[] = "                                                                ";
    auto reste = static_cast<std::size_t>(largeurProgression);
    if (reste == 0) {
        return;
    }
    bool ecrit = ::write(STDERR_FILENO, "\r", 1) == 1;
    while (ecrit && reste > 0) {
        const std::size_t morceau = std::min(reste, sizeof espaces - 1);
        ecrit = ::write(STDERR_FILENO, espaces, morceau) == static_cast<ssize_t>(morceau);
        reste -= morceau;
    }
    if (ecrit && ::write(STDERR_FILENO, "\r", 1) != 1) {
        // Nothing more to do for a line that cannot be erased.
    }
}

// The default action, once the terminal is as it was: the parent still sees
// the program killed by that signal.
extern "C" void terminer(int numero)
{
    effacerLigneDeProgression();
    restaurerModes();
    struct sigaction parDefaut {};
    parDefaut.sa_handler = SIG_DFL;
    ::sigaction(numero, &parDefaut, nullptr);
    debloquer(numero);
    ::raise(numero);
}

extern "C" void noterReprise(int /*numero*/)
{
    repris = 1;
}

// A stop from outside: the shell gets its terminal back while the program is
// stopped; back in the foreground, the wait goes on as it began.
extern "C" void suspendre(int numero)
{
    const int erreur = errno;
    restaurerModes();
    struct sigaction gestionnaire {};
    struct sigaction parDefaut {};
    parDefaut.sa_handler = SIG_DFL;
    ::sigaction(numero, &parDefaut, &gestionnaire);
    repris = 0;
    debloquer(numero);
    ::kill(::getpid(), numero);  // stops here until SIGCONT, which this handler lets through
    bloquer(numero);
    ::sigaction(numero, &gestionnaire, nullptr);
    // Continued in the background, the read stops the program again
    // (SIGTTIN) until the shell brings it to the foreground. Where the kernel
    // dropped the stop (an orphaned process group), the wait simply goes on.
    if (::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) {
        enModeBrut = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modesBruts);
        if (repris != 0) {
            if (::write(STDOUT_FILENO, invite.data(), invite.size()) < 0) {
                // Nothing to do about a prompt that cannot be written.
            }
        }
    }
    errno = erreur;
}

// Handles the signal for the length of the wait, unless it was ignored (it stays
// so) or already handled by someone else.
void installer(int numero, void (*gestionnaire)(int), const sigset_t& masque,
               std::array<struct sigaction, NSIG>& anciennes, sigset_t& installes)
{
    struct sigaction& ancienne = anciennes.at(static_cast<std::size_t>(numero));
    if (::sigaction(numero, nullptr, &ancienne) != 0 || (ancienne.sa_flags & SA_SIGINFO) != 0 ||
        ancienne.sa_handler != SIG_DFL) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = gestionnaire;
    action.sa_mask = masque;
    action.sa_flags = SA_RESTART;
    if (::sigaction(numero, &action, nullptr) == 0) {
        ::sigaddset(&installes, numero);
    }
}

// Gives the signals installer() took their former handling back.
void retablir(const std::array<struct sigaction, NSIG>& anciennes, const sigset_t& installes)
{
    for (int numero = 1; numero < NSIG; ++numero) {
        if (::sigismember(&installes, numero) == 1) {
            ::sigaction(numero, &anciennes.at(static_cast<std::size_t>(numero)), nullptr);
        }
    }
}

// The rest of an escape sequence (arrows, function keys) may come a few
// milliseconds after its ESC, over a slow link: what comes before a short
// silence belongs to the same key. A flood of input is cut off all the same.
void viderEntree()
{
    constexpr int silenceMs = 50;
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    pollfd entree{STDIN_FILENO, POLLIN, 0};
    std::array<char, 64> octets{};
    while (std::chrono::steady_clock::now() < fin) {
        if (::poll(&entree, 1, silenceMs) <= 0 || (entree.revents & POLLIN) == 0 ||
            ::read(STDIN_FILENO, octets.data(), octets.size()) <= 0) {
            return;
        }
    }
}

void attendreToucheTerminal()
{
    modesBruts = modesSauves;
    modesBruts.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modesBruts.c_cc[VMIN] = 1;
    modesBruts.c_cc[VTIME] = 0;
    // Ctrl+Z answers the wait like any other key.
    modesBruts.c_cc[VSUSP] = _POSIX_VDISABLE;

    // Each handler runs with every other signal blocked, so that none
    // interrupts it half-way; a stop lets SIGCONT through to note the resumption.
    sigset_t tous;
    ::sigfillset(&tous);
    sigset_t saufReprise = tous;
    ::sigdelset(&saufReprise, SIGCONT);
    std::array<struct sigaction, NSIG> anciennes{};
    sigset_t installes;
    ::sigemptyset(&installes);
    for (const int numero : signauxFatals) {
        installer(numero, terminer, tous, anciennes, installes);
    }
    for (int numero = SIGRTMIN; numero <= SIGRTMAX && numero < NSIG; ++numero) {
        installer(numero, terminer, tous, anciennes, installes);
    }
    for (const int numero : signauxArret) {
        installer(numero, suspendre, saufReprise, anciennes, installes);
    }
    installer(SIGCONT, noterReprise, tous, anciennes, installes);

    // Set before the modes change: a signal in between restores modes that
    // are still the saved ones, which does no harm.
    enModeBrut = 1;
    // TCSAFLUSH: keys struck during the load are dropped, the wait answers a
    // key struck after the prompt.
    const bool brut = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &modesBruts) == 0;
    if (brut) {
        char touche = 0;
        while (::read(STDIN_FILENO, &touche, 1) < 0 && errno == EINTR) {}
    }
    // From here on a signal waits for the terminal to be restored, then meets
    // the program's own disposition.
    sigset_t masque;
    ::sigprocmask(SIG_BLOCK, &installes, &masque);
    if (brut && enModeBrut != 0) {
        // The rest of the key, and whatever was struck with it, is not left
        // for the shell to read.
        viderEntree();
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &modesSauves);
        enModeBrut = 0;
    }
    restaurerModes();
    retablir(anciennes, installes);
    ::sigprocmask(SIG_SETMASK, &masque, nullptr);
    if (!brut) {
        std::getc(stdin);
    }
}

}  // namespace

void attendreTouche(std::string_view texte)
{
    invite = texte;
    std::fwrite(invite.data(), 1, invite.size(), stdout);
    std::fflush(stdout);
    if (::isatty(STDIN_FILENO) != 0 && ::tcgetattr(STDIN_FILENO, &modesSauves) == 0) {
        attendreToucheTerminal();
    } else {
        std::getc(stdin);
    }
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

bool occuperFluxFermes()
{
    bool sortieFermee = false;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free descriptor: this very one.
            if (::open("/dev/null", O_RDWR) != fd) {
                continue;
            }
            sortieFermee = sortieFermee || fd == STDOUT_FILENO;
        }
    }
    return sortieFermee;
}

bool erreurSurTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

std::size_t colonnesErreur()
{
    winsize taille{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &taille) == 0 ? taille.ws_col : 0;
}

namespace {

std::array<struct sigaction, NSIG> avantProgression{};
sigset_t signauxProgression;

}  // namespace

void noterProgression(std::size_t largeur)
{
    const bool installes = largeurProgression != 0;
    largeurProgression = static_cast<std::sig_atomic_t>(std::min<std::size_t>(largeur, 4096));
    if (largeur > 0 && !installes) {
        sigset_t tous;
        ::sigfillset(&tous);
        ::sigemptyset(&signauxProgression);
        for (const int numero : signauxFatals) {
            installer(numero, terminer, tous, avantProgression, signauxProgression);
        }
    }
}

void effacerProgression()
{
    if (largeurProgression == 0) {
        return;
    }
    effacerLigneDeProgression();
    largeurProgression = 0;
    retablir(avantProgression, signauxProgression);
}

namespace {

volatile std::sig_atomic_t arretSignale = 0;
std::array<struct sigaction, NSIG> avantSurveillance{};
sigset_t signauxSurveillance;

extern "C" void noterArret(int /*numero*/)
{
    arretSignale = 1;
}

}  // namespace

void surveillerArret()
{
    arretSignale = 0;
    sigset_t aucun;
    ::sigemptyset(&aucun);
    ::sigemptyset(&signauxSurveillance);
    for (const int numero : {SIGINT, SIGTERM}) {
        installer(numero, noterArret, aucun, avantSurveillance, signauxSurveillance);
    }
}

bool arretDemande()
{
    if (arretSignale != 0) {
        return true;
    }
    // A closed or redirected input is no one typing: only a terminal's line counts.
    if (::isatty(STDIN_FILENO) == 0) {
        return false;
    }
    pollfd entree{STDIN_FILENO, POLLIN, 0};
    if (::poll(&entree, 1, 0) > 0 && (entree.revents & POLLIN) != 0) {
        ::tcflush(STDIN_FILENO, TCIFLUSH);
        return true;
    }
    return false;
}

void finirSurveillance()
{
    retablir(avantSurveillance, signauxSurveillance);
}

bool entreeTerminee()
{
    if (::isatty(STDIN_FILENO) != 0) {
        return false;
    }
    struct stat entree {};
    if (::fstat(STDIN_FILENO, &entree) != 0) {
        return true;
    }
    // The null device, or any device or file that is not a terminal: the
    // watch reads keys from a terminal alone.
    if (S_ISREG(entree.st_mode) || S_ISCHR(entree.st_mode) || S_ISBLK(entree.st_mode)) {
        return true;
    }
    // A pipe or a socket: ended once its writer has gone.
    pollfd sonde{STDIN_FILENO, POLLIN, 0};
    return ::poll(&sonde, 1, 0) > 0 && (sonde.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
