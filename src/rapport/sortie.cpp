/*
 * Sends the report to standard output and keeps in the Sortie the first errno a write or flush
 * left. ecrire writes only in text mode and ecrireToujours always; signaler flushes first, so its
 * stderr message follows what was already written. verifierRapport, called last, flushes, reports
 * the kept error once and turns success into Statut::ecriture.
 */
#include "rapport/sortie.h"

#include <cerrno>
#include <cstdio>

#include "rapport/textes.h"

namespace {

// Noted as soon as a write fails, while errno still tells why.
void noterErreur(Sortie& sortie)
{
    if (sortie.erreur == 0 && std::ferror(stdout) != 0) {
        // When errno is 0, EIO is used so that erreur never stays 0 on a failed stream.
        sortie.erreur = errno != 0 ? errno : EIO;
    }
}

}  // namespace

void ecrireToujours(Sortie& sortie, std::string_view texte)
{
    std::fwrite(texte.data(), 1, texte.size(), stdout);
    noterErreur(sortie);
}

void ecrire(Sortie& sortie, std::string_view texte)
{
    if (sortie.enTexte) {
        ecrireToujours(sortie, texte);
    }
}

void viderSortie(Sortie& sortie)
{
    // Cleared so that a stale errno is not taken as the reason the flush failed.
    errno = 0;
    if (std::fflush(stdout) != 0) {
        noterErreur(sortie);
    }
}

void signaler(Sortie& sortie, std::string_view message)
{
    viderSortie(sortie);  // keeps the report and the message in order
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

void noterSortieFermee(Sortie& sortie)
{
    sortie.erreur = EBADF;
}

Statut verifierRapport(Sortie& sortie, Statut statut)
{
    viderSortie(sortie);
    if (sortie.erreur == 0) {
        return statut;
    }
    if (!sortie.erreurSignalee) {
        std::fprintf(stderr, "%s\n", messageErreurRapport(sortie.erreur).c_str());
        sortie.erreurSignalee = true;
    }
    return statut == Statut::reussi ? Statut::ecriture : statut;
}
