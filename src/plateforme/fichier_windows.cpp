// The log's file on Windows: written whole with WriteFile, each line ended
// with CR LF as the C runtime's text mode writes it, and synced with
// FlushFileBuffers.
#include <windows.h>

#include <cerrno>
#include <string>

#include "fichier.h"

namespace {

HANDLE poignee(const Fichier& fichier)
{
    return reinterpret_cast<HANDLE>(fichier.poignee);  // NOLINT(performance-no-int-to-ptr): a handle kept as a number
}

// The system's error as the errno value the messages are written from.
int enErrno(DWORD erreur)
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
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_PIPE_BUSY:
            return EBUSY;
        case ERROR_DIRECTORY:
            return EISDIR;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        default:
            return EIO;
    }
}

}  // namespace

int creerFichier(Fichier& fichier, const std::string& chemin)
{
    const HANDLE h = CreateFileA(chemin.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return enErrno(GetLastError());
    }
    fichier.poignee = reinterpret_cast<std::intptr_t>(h);
    // A pipe or the console is not synced: FlushFileBuffers would wait for
    // the reader of a pipe.
    fichier.synchroniser = GetFileType(h) == FILE_TYPE_DISK;
    return 0;
}

int ecrireLigne(Fichier& fichier, std::string_view ligne)
{
    std::string texte;
    texte.reserve(ligne.size() + 2);
    for (const char c : ligne) {
        if (c == '\n') {
            texte += '\r';
        }
        texte += c;
    }
    std::string_view reste = texte;
    while (!reste.empty()) {
        DWORD ecrits = 0;
        if (WriteFile(poignee(fichier), reste.data(), static_cast<DWORD>(reste.size()), &ecrits, nullptr) == 0) {
            return enErrno(GetLastError());
        }
        if (ecrits == 0) {
            return EIO;
        }
        reste.remove_prefix(ecrits);
    }
    if (fichier.synchroniser && FlushFileBuffers(poignee(fichier)) == 0) {
        return enErrno(GetLastError());
    }
    return 0;
}

int fermerFichier(Fichier& fichier)
{
    const HANDLE h = poignee(fichier);
    fichier.poignee = -1;
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    return CloseHandle(h) != 0 ? 0 : enErrno(GetLastError());
}

namespace {

// Writes it all and flushes it to the disk; 0 or the system's error.
DWORD ecrireEtVider(HANDLE fichier, std::string_view contenu)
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
            return enErrno(GetLastError());
        }
    }
    if (fichier == INVALID_HANDLE_VALUE) {
        return EEXIST;
    }
    DWORD erreur = ecrireEtVider(fichier, contenu);
    if (CloseHandle(fichier) == 0 && erreur == 0) {
        erreur = GetLastError();
    }
    if (erreur == 0 &&
        MoveFileExA(provisoire.c_str(), chemin.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        erreur = GetLastError();
    }
    if (erreur != 0) {
        DeleteFileA(provisoire.c_str());
        return enErrno(erreur);
    }
    return 0;
}
