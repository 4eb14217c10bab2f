// Files written whole on POSIX systems: a new file, fsync, rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fichier.h"

namespace {

// Writes it all, through short writes and signals; 0 or the errno.
int toutEcrire(int fd, std::string_view contenu)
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

}  // namespace

int remplacerFichier(const std::string& chemin, std::string_view contenu)
{
    struct stat etat {};
    if (::lstat(chemin.c_str(), &etat) == 0 && !S_ISREG(etat.st_mode) && !S_ISLNK(etat.st_mode)) {
        return S_ISDIR(etat.st_mode) ? EISDIR : EEXIST;
    }
    // Beside it, so that the rename stays within one file system.
    std::string provisoire;
    int fd = -1;
    for (int essai = 0; fd < 0 && essai < 100; ++essai) {
        provisoire = chemin + "." + std::to_string(::getpid()) + "." + std::to_string(essai) + ".tmp";
        fd = ::open(provisoire.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            return errno;
        }
    }
    if (fd < 0) {
        return EEXIST;
    }
    int erreur = toutEcrire(fd, contenu);
    if (::close(fd) != 0 && erreur == 0) {
        erreur = errno;
    }
    if (erreur == 0 && ::rename(provisoire.c_str(), chemin.c_str()) != 0) {
        erreur = errno;
    }
    if (erreur != 0) {
        ::unlink(provisoire.c_str());
        return erreur;
    }
    synchroniserDossier(chemin);
    return 0;
}
