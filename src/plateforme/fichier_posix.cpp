// The log's file on POSIX systems: opened without following a planted link,
// written whole, synced with fdatasync, and never killed by SIGPIPE or
// SIGXFSZ.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plateforme/fichier.h"

namespace {

int descripteur(const Fichier& fichier)
{
    return static_cast<int>(fichier.poignee);
}

// The directory the path names its file in is one where anyone may create
// files and only their owner remove them, such as /tmp: anyone may have
// put a link or a file of theirs under that name.
bool dossierPartage(const std::string& chemin)
{
    const auto barre = chemin.rfind('/');
    const std::string dossier = barre == std::string::npos ? "." : barre == 0 ? "/" : chemin.substr(0, barre);
    struct stat etat {};
    return ::stat(dossier.c_str(), &etat) == 0 && (etat.st_mode & S_ISVTX) != 0 && (etat.st_mode & S_IWOTH) != 0;
}

// A write to a pipe whose reader has gone raises SIGPIPE, one beyond the
// file size limit SIGXFSZ; either would end the program, and the log's
// failure is to be told, not to kill the result. Both stay blocked in this
// thread for the write, and the one it raised is taken back; the program's
// other writes keep their usual handling.
ssize_t ecrireSansSignal(int fd, const char* octets, std::size_t taille)
{
    sigset_t signaux;
    ::sigemptyset(&signaux);
    ::sigaddset(&signaux, SIGPIPE);
    ::sigaddset(&signaux, SIGXFSZ);
    sigset_t avant;
    ::pthread_sigmask(SIG_BLOCK, &signaux, &avant);
    const ssize_t ecrits = ::write(fd, octets, taille);
    const int erreur = errno;
    if (ecrits < 0 && (erreur == EPIPE || erreur == EFBIG)) {
        const int numero = erreur == EPIPE ? SIGPIPE : SIGXFSZ;
        if (::sigismember(&avant, numero) == 0) {
            sigset_t seul;
            ::sigemptyset(&seul);
            ::sigaddset(&seul, numero);
            const timespec aussitot{};
            while (::sigtimedwait(&seul, nullptr, &aussitot) < 0 && errno == EINTR) {}
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &avant, nullptr);
    errno = erreur;
    return ecrits;
}

// What was opened under the log's name: refused when planted by someone
// else, emptied when a file, then made to block as writes usually do.
int preparer(int fd, bool partage, struct stat& etat)
{
    if (::fstat(fd, &etat) != 0) {
        return errno;
    }
    if (partage && (etat.st_uid != ::geteuid() || (S_ISREG(etat.st_mode) && etat.st_nlink != 1))) {
        // Someone else's file or pipe, or a hard link to a file, put there
        // under that name.
        return EACCES;
    }
    if (S_ISREG(etat.st_mode) && ::ftruncate(fd, 0) != 0) {
        return errno;
    }
    const int drapeaux = ::fcntl(fd, F_GETFL);
    return drapeaux >= 0 && ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) == 0 ? 0 : errno;
}

// The file opened first as a new one, so that a failure later removes only
// what this made (cree), else as it is; -1 with errno when neither.
int ouvrirOuCreer(const std::string& chemin, int drapeaux, bool& cree)
{
    int fd = ::open(chemin.c_str(), drapeaux | O_EXCL, 0666);
    cree = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(chemin.c_str(), drapeaux, 0666);
    }
    return fd;
}

// The descriptor kept as the file's, or closed with the error that came
// while it was made ready.
int garder(Fichier& fichier, int fd, const struct stat& etat, bool cree, int erreur)
{
    if (erreur != 0) {
        ::close(fd);
        return erreur;
    }
    fichier.poignee = fd;
    fichier.synchroniser = S_ISREG(etat.st_mode);
    fichier.cree = cree;
    fichier.taille = 0;  // a new file, or one emptied
    return 0;
}

}  // namespace

int creerFichier(Fichier& fichier, const std::string& chemin)
{
    const bool partage = dossierPartage(chemin);
    // Not emptied yet: first see what was opened. Without blocking, so that
    // a pipe with no reader fails at once instead of waiting for one.
    const int drapeaux = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | (partage ? O_NOFOLLOW : 0);
    bool cree = false;
    const int fd = ouvrirOuCreer(chemin, drapeaux, cree);
    if (fd < 0) {
        return errno;
    }
    struct stat etat {};
    const int erreur = preparer(fd, partage, etat);
    return garder(fichier, fd, etat, cree, erreur);
}

int ouvrirEnAjout(Fichier& fichier, const std::string& chemin, bool& vide)
{
    const bool partage = dossierPartage(chemin);
    // Without blocking on a pipe, which is refused below anyway.
    const int drapeaux = O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | (partage ? O_NOFOLLOW : 0);
    bool cree = false;
    const int fd = ouvrirOuCreer(chemin, drapeaux, cree);
    if (fd < 0) {
        return errno;
    }
    struct stat etat {};
    int erreur = ::fstat(fd, &etat) == 0 ? 0 : errno;
    if (erreur == 0 && !S_ISREG(etat.st_mode)) {
        erreur = S_ISDIR(etat.st_mode) ? EISDIR : EEXIST;
    }
    if (erreur == 0 && partage && (etat.st_uid != ::geteuid() || etat.st_nlink != 1)) {
        erreur = EACCES;  // someone else's file, or a hard link, put there under that name
    }
    const int modes = ::fcntl(fd, F_GETFL);
    if (erreur == 0 && (modes < 0 || ::fcntl(fd, F_SETFL, modes & ~O_NONBLOCK) != 0)) {
        erreur = errno;
    }
    vide = etat.st_size == 0;
    erreur = garder(fichier, fd, etat, cree, erreur);
    fichier.taille = erreur == 0 ? static_cast<std::uint64_t>(etat.st_size) : 0;
    return erreur;
}

int ecrireLigne(Fichier& fichier, std::string_view ligne)
{
    const std::size_t longueur = ligne.size();
    while (!ligne.empty()) {
        const ssize_t ecrits = ecrireSansSignal(descripteur(fichier), ligne.data(), ligne.size());
        if (ecrits < 0 && errno == EINTR) {
            continue;
        }
        if (ecrits <= 0) {
            return ecrits < 0 ? errno : EIO;
        }
        ligne.remove_prefix(static_cast<std::size_t>(ecrits));
    }
    fichier.taille += longueur;
    if (fichier.synchroniser) {
        while (::fdatasync(descripteur(fichier)) != 0) {
            if (errno != EINTR) {
                return errno;
            }
        }
    }
    return 0;
}

int couperLigneEntamee(Fichier& fichier)
{
    const auto taille = static_cast<off_t>(fichier.taille);
    if (::ftruncate(descripteur(fichier), taille) != 0 || ::lseek(descripteur(fichier), taille, SEEK_SET) < 0) {
        return errno;
    }
    return 0;
}

int fermerFichier(Fichier& fichier)
{
    const int fd = descripteur(fichier);
    fichier.poignee = -1;
    // Not retried on EINTR: the descriptor is gone either way on Linux.
    return fd >= 0 && ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

namespace {

// The directory a path names its entry in, and the entry's name.
std::pair<std::string, std::string> separer(const std::string& chemin)
{
    const std::size_t barre = chemin.rfind('/');
    if (barre == std::string::npos) {
        return {".", chemin};
    }
    return {barre == 0 ? "/" : chemin.substr(0, barre), chemin.substr(barre + 1)};
}

// Writes it all, through short writes and signals; 0 or the errno.
int ecrireEtSynchroniser(int fd, std::string_view contenu)
{
    while (!contenu.empty()) {
        const ssize_t ecrit = ::write(fd, contenu.data(), contenu.size());
        if (ecrit < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        contenu.remove_prefix(static_cast<std::size_t>(ecrit));
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// The rename itself is made durable by syncing the directory; a failure
// there loses nothing already written, so it is not reported.
void synchroniserDossier(const std::string& chemin)
{
    const std::size_t barre = chemin.rfind('/');
    const std::string dossier = barre == std::string::npos ? "." : barre == 0 ? "/" : chemin.substr(0, barre);
    const int fd = ::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Where a symbolic link leads, relative links taken from its directory; none
// when it is not one (any more).
std::optional<std::string> lienVers(const std::string& chemin)
{
    std::array<char, PATH_MAX> lien{};
    const ssize_t taille = ::readlink(chemin.c_str(), lien.data(), lien.size() - 1);
    if (taille <= 0) {
        return std::nullopt;
    }
    const std::string vers(lien.data(), static_cast<std::size_t>(taille));
    return vers.front() == '/' ? vers : separer(chemin).first + "/" + vers;
}

// Where writing through a link that names nothing yet makes its file: the
// path at the end of its links, in cible; 0 or the errno. A link in a
// directory that anyone may write to is followed only when its owner is
// ours or the directory's, as the kernel follows them (protected_symlinks):
// a link someone planted in /tmp must not have the program create a file of
// their choosing.
int auBoutDUnLienPendant(const std::string& chemin, std::string& cible)
{
    std::string courant = chemin;
    for (int saut = 0; saut < 40; ++saut) {
        struct stat lien {};
        if (::lstat(courant.c_str(), &lien) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            cible = courant;
            return 0;
        }
        if (!S_ISLNK(lien.st_mode)) {
            return EEXIST;  // something came there meanwhile: not what was asked for
        }
        const std::string dossier = separer(courant).first;
        struct stat etatDossier {};
        if (::stat(dossier.c_str(), &etatDossier) != 0) {
            return errno;
        }
        if ((etatDossier.st_mode & S_ISVTX) != 0 && (etatDossier.st_mode & S_IWOTH) != 0 &&
            lien.st_uid != ::geteuid() && lien.st_uid != etatDossier.st_uid) {
            return EACCES;
        }
        const std::optional<std::string> vers = lienVers(courant);
        if (!vers) {
            return errno;
        }
        courant = *vers;
    }
    return ELOOP;
}

// Whether dossier is a directory of descriptors, /proc/PID/fd or
// /proc/PID/task/TID/fd, where /dev/fd and /proc/self/fd lead: true for this
// process's own, false for another's, none for any other directory.
std::optional<bool> dossierDeDescripteurs(const std::string& dossier)
{
    const std::unique_ptr<char, decltype(&std::free)> resolu(::realpath(dossier.c_str(), nullptr), &std::free);
    if (!resolu) {
        return std::nullopt;
    }
    std::string_view reste(resolu.get());
    const auto nombre = [&reste]() {
        const std::size_t chiffres = reste.find_first_not_of("0123456789");
        const std::string_view lu = reste.substr(0, chiffres);
        reste.remove_prefix(lu.size());
        return lu;
    };
    if (!reste.starts_with("/proc/")) {
        return std::nullopt;
    }
    reste.remove_prefix(6);
    const std::string_view processus = nombre();
    if (processus.empty()) {
        return std::nullopt;
    }
    if (reste.starts_with("/task/")) {
        reste.remove_prefix(6);
        if (nombre().empty()) {
            return std::nullopt;
        }
    }
    if (reste != "/fd") {
        return std::nullopt;
    }
    return processus == std::to_string(::getpid());
}

// The descriptor the path names, if it names one (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, or a link to one of them): 0 with descripteur at -1 when
// it names none; EEXIST for another process's descriptor, which only
// reopens its file.
int descripteurNomme(const std::string& chemin, int& descripteur)
{
    descripteur = -1;
    std::string courant = chemin;
    for (int saut = 0; saut < 40; ++saut) {
        const auto [dossier, nom] = separer(courant);
        if (!nom.empty() && nom.find_first_not_of("0123456789") == std::string::npos && nom.size() < 9) {
            if (const std::optional<bool> nous = dossierDeDescripteurs(dossier)) {
                if (!*nous) {
                    return EEXIST;
                }
                descripteur = std::stoi(nom);
                return 0;
            }
        }
        struct stat lien {};
        if (::lstat(courant.c_str(), &lien) != 0 || !S_ISLNK(lien.st_mode)) {
            return 0;
        }
        const std::optional<std::string> vers = lienVers(courant);
        if (!vers) {
            return 0;
        }
        courant = *vers;
    }
    return 0;
}

// Writes it all to a stream the program was given, where it stands (at its
// end when opened to append): the report written so far goes first.
int ecrireSurLeFlux(int fd, std::string_view contenu)
{
    std::fflush(stdout);
    std::fflush(stderr);
    while (!contenu.empty()) {
        const ssize_t ecrit = ecrireSansSignal(fd, contenu.data(), contenu.size());
        if (ecrit < 0 && errno == EINTR) {
            continue;
        }
        if (ecrit <= 0) {
            return ecrit < 0 ? errno : EIO;
        }
        contenu.remove_prefix(static_cast<std::size_t>(ecrit));
    }
    return 0;
}

}  // namespace

int remplacerFichier(const std::string& chemin, std::string_view contenu)
{
    // /dev/stdout, /dev/fd/N: the stream itself, written where it stands.
    // Followed as a link, it would lead to the file the shell opened, which
    // the rename below would replace, the report and what the file held
    // before (>> appends) lost with it.
    int descripteur = -1;
    if (const int erreur = descripteurNomme(chemin, descripteur); erreur != 0) {
        return erreur;
    }
    if (descripteur >= 0) {
        return ecrireSurLeFlux(descripteur, contenu);
    }
    // A link is written through: the file it names is replaced, the link
    // stays. Anything but a plain file at the end of it (a terminal, a pipe,
    // a device) is never replaced.
    std::string cible = chemin;
    struct stat etat {};
    bool existe = ::lstat(chemin.c_str(), &etat) == 0;
    if (existe && S_ISLNK(etat.st_mode)) {
        if (::stat(chemin.c_str(), &etat) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            // A link to nothing yet: its file is made where it points.
            if (const int erreur = auBoutDUnLienPendant(chemin, cible); erreur != 0) {
                return erreur;
            }
            existe = false;
        } else {
            if (!S_ISREG(etat.st_mode)) {
                return S_ISDIR(etat.st_mode) ? EISDIR : EEXIST;
            }
            const std::unique_ptr<char, decltype(&std::free)> resolu(::realpath(chemin.c_str(), nullptr), &std::free);
            if (!resolu) {
                return errno;
            }
            cible = resolu.get();
        }
    }
    if (existe && !S_ISREG(etat.st_mode)) {
        return S_ISDIR(etat.st_mode) ? EISDIR : EEXIST;
    }
    // Beside it, so that the rename stays within one file system; private
    // until it has the mode of the file it replaces.
    std::string provisoire;
    int fd = -1;
    for (int essai = 0; fd < 0 && essai < 100; ++essai) {
        provisoire = cible + "." + std::to_string(::getpid()) + "." + std::to_string(essai) + ".tmp";
        fd = ::open(provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existe ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int erreur = 0;
    if (existe) {
        // Its owner where allowed (as root); its mode always, after, since a
        // change of owner clears the set-id bits.
        [[maybe_unused]] const int proprietaire = ::fchown(fd, etat.st_uid, etat.st_gid);
        if (::fchmod(fd, etat.st_mode & 07777) != 0) {
            erreur = errno;
        }
    }
    if (erreur == 0) {
        erreur = ecrireEtSynchroniser(fd, contenu);
    }
    if (::close(fd) != 0 && erreur == 0) {
        erreur = errno;
    }
    if (erreur == 0 && ::rename(provisoire.c_str(), cible.c_str()) != 0) {
        erreur = errno;
    }
    if (erreur != 0) {
        ::unlink(provisoire.c_str());
        return erreur;
    }
    synchroniserDossier(cible);
    return 0;
}

int ouvrirEnLecture(Fichier& fichier, const std::string& chemin)
{
    // Without waiting for a writer to a named pipe; reads block again after.
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    struct stat etat {};
    int erreur = ::fstat(fd, &etat) == 0 ? 0 : errno;
    if (erreur == 0 && S_ISDIR(etat.st_mode)) {
        erreur = EISDIR;
    }
    const int drapeaux = ::fcntl(fd, F_GETFL);
    if (erreur == 0 && (drapeaux < 0 || ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK) != 0)) {
        erreur = errno;
    }
    return garder(fichier, fd, etat, false, erreur);
}

int lireOctets(Fichier& fichier, char* octets, std::size_t taille, std::size_t& lus)
{
    lus = 0;
    for (;;) {
        const ssize_t n = ::read(descripteur(fichier), octets, taille);
        if (n >= 0) {
            lus = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

namespace {

// Where a link that names nothing yet would have its file made: writing
// through it creates that path.
std::string auBoutDesLiens(std::string chemin)
{
    for (int saut = 0; saut < 40; ++saut) {
        struct stat etat {};
        if (::lstat(chemin.c_str(), &etat) != 0 || !S_ISLNK(etat.st_mode)) {
            break;
        }
        const std::optional<std::string> vers = lienVers(chemin);
        if (!vers) {
            break;
        }
        chemin = *vers;
    }
    return chemin;
}

bool memeIdentite(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool memeFichier(const std::string& premier, const std::string& second)
{
    if (premier == second) {
        return true;  // whatever is there, or will be
    }
    struct stat a {};
    struct stat b {};
    const bool existeA = ::stat(premier.c_str(), &a) == 0;
    const bool existeB = ::stat(second.c_str(), &b) == 0;
    if (existeA || existeB) {
        return existeA && existeB && memeIdentite(a, b);
    }
    // Neither is there yet: one entry of one directory, however the
    // directory is named.
    const auto [dossierA, nomA] = separer(auBoutDesLiens(premier));
    const auto [dossierB, nomB] = separer(auBoutDesLiens(second));
    if (nomA != nomB || nomA.empty() || nomA == "." || nomA == "..") {
        return false;
    }
    return ::stat(dossierA.c_str(), &a) == 0 && ::stat(dossierB.c_str(), &b) == 0 && memeIdentite(a, b);
}
