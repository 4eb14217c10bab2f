// The terminal on Windows: the command interpreter's pause, the console's
// progress line and its control events.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "plateforme/terminal.h"

void attendreTouche(std::string_view /*texte*/)
{
    std::fflush(stdout);
    // The command interpreter prints its own prompt, reads the key and ends
    // the line.
    std::system("pause");  // NOLINT(cert-env33-c): the wait is the interpreter's own
}

bool occuperFluxFermes()
{
    // The C runtime gives a closed stream no descriptor of the program's own
    // files: a write to it fails and is reported as such.
    return false;
}

bool erreurSurTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

std::size_t colonnesErreur()
{
    // The width of the console's buffer, where its lines wrap.
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console) == 0 || console.dwSize.X <= 0) {
        return 0;
    }
    return static_cast<std::size_t>(console.dwSize.X);
}

namespace {

std::atomic<std::size_t> largeurProgression{0};

void effacerLigneDeProgression()
{
    constexpr char espaces[] = "                                                                ";
    const HANDLE erreur = GetStdHandle(STD_ERROR_HANDLE);
    DWORD ecrits = 0;
    std::size_t reste = largeurProgression.load();
    if (reste > 0 && WriteFile(erreur, "\r", 1, &ecrits, nullptr) != 0) {
        while (reste > 0) {
            const std::size_t morceau = std::min(reste, sizeof espaces - 1);
            if (WriteFile(erreur, espaces, static_cast<DWORD>(morceau), &ecrits, nullptr) == 0) {
                break;
            }
            reste -= morceau;
        }
        WriteFile(erreur, "\r", 1, &ecrits, nullptr);
    }
}

// Runs in a thread of its own on Ctrl+C, Ctrl+Break or the console's closing;
// the default handling that follows ends the program.
BOOL WINAPI effacerAvantArret(DWORD /*evenement*/)
{
    effacerLigneDeProgression();
    return FALSE;
}

}  // namespace

void noterProgression(std::size_t largeur)
{
    if (largeurProgression.exchange(largeur) == 0 && largeur > 0) {
        SetConsoleCtrlHandler(effacerAvantArret, TRUE);
    }
}

void effacerProgression()
{
    if (largeurProgression.load() == 0) {
        return;
    }
    effacerLigneDeProgression();
    largeurProgression = 0;
    SetConsoleCtrlHandler(effacerAvantArret, FALSE);
}

namespace {

std::atomic<bool> arretSignale{false};

BOOL WINAPI noterArret(DWORD evenement)
{
    if (evenement == CTRL_C_EVENT || evenement == CTRL_BREAK_EVENT) {
        arretSignale = true;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void surveillerArret()
{
    arretSignale = false;
    SetConsoleCtrlHandler(noterArret, TRUE);
}

bool arretDemande()
{
    if (arretSignale) {
        return true;
    }
    // Keys waiting in the console's input: a key typed asks the watch to end.
    HANDLE entree = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    DWORD nombre = 0;
    if (entree == INVALID_HANDLE_VALUE || GetConsoleMode(entree, &mode) == 0 ||
        GetNumberOfConsoleInputEvents(entree, &nombre) == 0 || nombre == 0) {
        return false;
    }
    std::array<INPUT_RECORD, 64> evenements{};
    DWORD lus = 0;
    bool touche = false;
    while (nombre > 0 &&
           ReadConsoleInputA(entree, evenements.data(), static_cast<DWORD>(evenements.size()), &lus) != 0 && lus > 0) {
        for (DWORD i = 0; i < lus; ++i) {
            touche = touche || (evenements[i].EventType == KEY_EVENT && evenements[i].Event.KeyEvent.bKeyDown);
        }
        nombre = nombre > lus ? nombre - lus : 0;
    }
    return touche;
}

void finirSurveillance()
{
    SetConsoleCtrlHandler(noterArret, FALSE);
}

bool entreeTerminee()
{
    const HANDLE entree = GetStdHandle(STD_INPUT_HANDLE);
    if (entree == INVALID_HANDLE_VALUE || entree == nullptr) {
        return true;
    }
    DWORD mode = 0;
    if (GetConsoleMode(entree, &mode) != 0) {
        return false;
    }
    switch (GetFileType(entree)) {
        case FILE_TYPE_PIPE: {
            // Ended once its writer has gone.
            DWORD octets = 0;
            return PeekNamedPipe(entree, nullptr, 0, nullptr, &octets, nullptr) == 0 &&
                   GetLastError() == ERROR_BROKEN_PIPE;
        }
        case FILE_TYPE_UNKNOWN:
            return GetLastError() != NO_ERROR;  // no handle at all
        default:
            // A file or the NUL device: the watch reads keys from a console alone.
            return true;
    }
}
