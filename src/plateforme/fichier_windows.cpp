// The log's file on Windows: written whole with WriteFile, each line ended
// with CR LF as the C runtime's text mode writes it, and synced with
// FlushFileBuffers.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "plateforme/fichier.h"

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
    // CREATE_ALWAYS tells whether a file was there: a failure later removes only what this made.
    fichier.cree = GetLastError() != ERROR_ALREADY_EXISTS;
    fichier.poignee = reinterpret_cast<std::intptr_t>(h);
    // A pipe or the console is not synced: FlushFileBuffers would wait for
    // the reader of a pipe.
    fichier.synchroniser = GetFileType(h) == FILE_TYPE_DISK;
    fichier.taille = 0;
    return 0;
}

int ouvrirEnAjout(Fichier& fichier, const std::string& chemin, bool& vide)
{
    const DWORD attributs = GetFileAttributesA(chemin.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end,
    // while reads start at the beginning.
    const HANDLE h = CreateFileA(chemin.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return enErrno(GetLastError());
    }
    const bool cree = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER taille{};
    if (GetFileType(h) != FILE_TYPE_DISK || GetFileSizeEx(h, &taille) == 0) {
        CloseHandle(h);
        return EEXIST;  // a device or a pipe: no history
    }
    vide = taille.QuadPart == 0;
    fichier.poignee = reinterpret_cast<std::intptr_t>(h);
    fichier.synchroniser = true;
    fichier.cree = cree;
    fichier.taille = static_cast<std::uint64_t>(taille.QuadPart);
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
    fichier.taille += texte.size();
    if (fichier.synchroniser && FlushFileBuffers(poignee(fichier)) == 0) {
        return enErrno(GetLastError());
    }
    return 0;
}

int couperLigneEntamee(Fichier& fichier)
{
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(fichier.taille);
    if (SetFilePointerEx(poignee(fichier), position, nullptr, FILE_BEGIN) == 0 || SetEndOfFile(poignee(fichier)) == 0) {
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

namespace {

// What is at the path, opened for its identity alone, whoever else has it
// open; a directory too (FILE_FLAG_BACKUP_SEMANTICS).
HANDLE ouvrirPourIdentite(const std::string& chemin)
{
    return CreateFileA(chemin.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identite(const std::string& chemin, BY_HANDLE_FILE_INFORMATION& info)
{
    const HANDLE h = ouvrirPourIdentite(chemin);
    if (h == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool lue = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return lue;
}

bool memeIdentite(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b)
{
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

// The directory and the name of an entry as Windows names it: the full
// path, the name without its trailing dots and spaces (which Windows drops)
// and in lower case (which it ignores).
std::pair<std::string, std::string> entree(const std::string& chemin)
{
    char complet[MAX_PATH * 4];
    const DWORD taille = GetFullPathNameA(chemin.c_str(), sizeof complet, complet, nullptr);
    std::string texte = taille > 0 && taille < sizeof complet ? std::string(complet, taille) : chemin;
    std::replace(texte.begin(), texte.end(), '/', '\\');
    const std::size_t barre = texte.rfind('\\');
    std::string dossier = barre == std::string::npos ? "." : texte.substr(0, barre + 1);
    std::string nom = barre == std::string::npos ? texte : texte.substr(barre + 1);
    while (!nom.empty() && (nom.back() == '.' || nom.back() == ' ')) {
        nom.pop_back();
    }
    std::transform(nom.begin(), nom.end(), nom.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return {dossier, nom};
}

}  // namespace

bool memeFichier(const std::string& premier, const std::string& second)
{
    if (premier == second) {
        return true;  // whatever is there, or will be
    }
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    const bool existeA = identite(premier, a);
    const bool existeB = identite(second, b);
    if (existeA || existeB) {
        return existeA && existeB && memeIdentite(a, b);
    }
    const auto [dossierA, nomA] = entree(premier);
    const auto [dossierB, nomB] = entree(second);
    if (nomA != nomB || nomA.empty()) {
        return false;
    }
    return identite(dossierA, a) && identite(dossierB, b) && memeIdentite(a, b);
}

int ouvrirEnLecture(Fichier& fichier, const std::string& chemin)
{
    const DWORD attributs = GetFileAttributesA(chemin.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    const HANDLE h = CreateFileA(chemin.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return enErrno(GetLastError());
    }
    fichier.poignee = reinterpret_cast<std::intptr_t>(h);
    fichier.synchroniser = GetFileType(h) == FILE_TYPE_DISK;
    fichier.cree = false;
    return 0;
}

int lireOctets(Fichier& fichier, char* octets, std::size_t taille, std::size_t& lus)
{
    lus = 0;
    DWORD n = 0;
    const DWORD morceau = taille > 1U << 20 ? 1U << 20 : static_cast<DWORD>(taille);
    if (ReadFile(poignee(fichier), octets, morceau, &n, nullptr) == 0) {
        const DWORD erreur = GetLastError();
        // A pipe whose writer has gone: its end.
        return erreur == ERROR_BROKEN_PIPE || erreur == ERROR_HANDLE_EOF ? 0 : enErrno(erreur);
    }
    lus = n;
    return 0;
}

int remplacerFichier(const std::string& chemin, std::string_view contenu)
{
    const DWORD attributs = GetFileAttributesA(chemin.c_str());
    if (attributs != INVALID_FILE_ATTRIBUTES && (attributs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EISDIR;
    }
    // What is there, through its links: a device (CON, a pipe) is never
    // replaced, a link is written through to the file it names.
    std::string cible = chemin;
    if (attributs != INVALID_FILE_ATTRIBUTES) {
        const HANDLE h = ouvrirPourIdentite(chemin);
        if (h == INVALID_HANDLE_VALUE) {
            return enErrno(GetLastError());
        }
        const bool disque = GetFileType(h) == FILE_TYPE_DISK;
        char final[MAX_PATH * 4];
        const DWORD taille = (attributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                                 ? GetFinalPathNameByHandleA(h, final, sizeof final, FILE_NAME_NORMALIZED)
                                 : 0;
        CloseHandle(h);
        if (!disque) {
            return EEXIST;
        }
        if ((attributs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if (taille == 0 || taille >= sizeof final) {
                return EEXIST;
            }
            cible.assign(final, taille);
        }
    }
    // Beside it, so that the move stays within one volume.
    std::string provisoire;
    HANDLE fichier = INVALID_HANDLE_VALUE;
    for (int essai = 0; fichier == INVALID_HANDLE_VALUE && essai < 100; ++essai) {
        provisoire = cible + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(essai) + ".tmp";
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
        MoveFileExA(provisoire.c_str(), cible.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        erreur = GetLastError();
    }
    if (erreur != 0) {
        DeleteFileA(provisoire.c_str());
        return enErrno(erreur);
    }
    return 0;
}
