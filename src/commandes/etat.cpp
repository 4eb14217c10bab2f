#include "commandes/etat.h"

#include "rapport/etat.h"
#include "rapport/textes.h"

Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie)
{
    ecrireToujours(sortie, enJson ? etatJson(etat) : formaterEtat(etat));
    if (etat.batteries.empty()) {
        signaler(sortie, messageSansBatterie());
        return Statut::batterieIllisible;
    }
    return Statut::reussi;
}
