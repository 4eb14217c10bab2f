/*
 * Prints the power state and appends its wear readings to a history; the status montrerEtat
 * returns is passed to enregistrerHistorique, which keeps it unless it was a success and the
 * append fails.
 */
#include "commandes/etat.h"

#include <cerrno>

#include "mesure/historique.h"
#include "rapport/etat.h"
#include "rapport/textes.h"

Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie)
{
    // Written before the battery check, so an empty battery list still yields text or JSON.
    ecrireToujours(sortie, enJson ? etatJson(etat) : formaterEtat(etat));
    if (etat.batteries.empty()) {
        signaler(sortie, messageSansBatterie());
        return Statut::batterieIllisible;
    }
    return Statut::reussi;
}

Statut enregistrerHistorique(const EtatAlimentation& etat, const std::string& chemin, std::int64_t instant,
                             Statut statut, Sortie& sortie)
{
    const std::vector<MesureUsure> mesures = mesuresDe(etat, instant);
    if (mesures.empty()) {
        return statut;  // no battery gives its full capacity: nothing to follow, and said already when none is there
    }
    if (const int erreur = ajouterHistorique(chemin, mesures); erreur != 0) {
        signaler(sortie, messageHistoriqueImpossible(chemin, erreur));
        if (statut != Statut::reussi) {
            return statut;
        }
        // EILSEQ means the file there is not a history: a data fault, not a file fault.
        return erreur == EILSEQ ? Statut::donnees : Statut::fichier;
    }
    return statut;
}
