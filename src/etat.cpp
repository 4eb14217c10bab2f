/*
 * Writes the power state as text or JSON, then returns the unreadable-battery status when no
 * battery was found.
 */
#include "etat.h"

#include "rapport_etat.h"
#include "textes.h"

Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie)
{
    ecrireToujours(sortie, enJson ? etatJson(etat) : formaterEtat(etat));
    if (etat.batteries.empty()) {
        signaler(sortie, messageSansBatterie());
        return Statut::batterieIllisible;
    }
    return Statut::reussi;
}
