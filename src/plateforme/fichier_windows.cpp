// Files written whole on Windows: a new file, FlushFileBuffers, MoveFileEx.
#include <windows.h>

#include <cerrno>

#include "fichier.h"

namespace {

// The C library's errno for a system error, so that the message reads alike
// on both systems.
int errnoDe(DWORD erreur)
{
    switch (erreur) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

// Writes it all and flushes it to the disk; 0 or the system's error.
DWORD toutEcrire(HANDLE fichier, std::string_view contenu)
{
    while (!contenu.empty()) {
        const DWORD morceau = contenu.size() > 1U << 20 ? 1U << 20 : static_cast<DWORD>(contenu.size());
        DWORD ecrit = 0;
        if (WriteFile(fichier, contenu.data(), morceau, &ecrit, nullptr) == 0) {
            return GetLastError();
        }
        contenu.remove_prefix(ecrit);
    }
    return FlushFileBuffers(fichier) != 0 ? 0 : GetLastError();
}

}  // namespace

int remplacerFichier(const std::string& chemin, std::string_view contenu)
{
    const DWORD attributs = GetFileAttributesA(chemin.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // Beside it, so that the move stays within one volume.
    std::string provisoire;
    HANDLE fichier = INVALID_HANDLE_VALUE;
    for (int essai = 0; fichier == INVALID_HANDLE_VALUE && essai < 100; ++essai) {
        provisoire = chemin + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(essai) + ".tmp";
        fichier =
            CreateFileA(provisoire.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (fichier == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return errnoDe(GetLastError());
        }
    }
    if (fichier == INVALID_HANDLE_VALUE) {
        return EEXIST;
    }
    DWORD erreur = toutEcrire(fichier, contenu);
    if (CloseHandle(fichier) == 0 && erreur == 0) {
        erreur = GetLastError();
    }
    if (erreur == 0 &&
        MoveFileExA(provisoire.c_str(), chemin.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        erreur = GetLastError();
    }
    if (erreur != 0) {
        DeleteFileA(provisoire.c_str());
        return errnoDe(erreur);
    }
    return 0;
}
