#include "etat.h"

#include "json.h"
#include "textes.h"

std::optional<double> sante(const FicheBatterie& fiche)
{
    if (!fiche.pleine || !fiche.origine || *fiche.origine <= 0) {
        return std::nullopt;
    }
    return 100.0 * static_cast<double>(*fiche.pleine) / static_cast<double>(*fiche.origine);
}

TotalEnergie totaliser(const std::vector<FicheBatterie>& batteries)
{
    TotalEnergie total;
    if (batteries.empty()) {
        return total;
    }
    total = {0.0, 0.0, 0.0};
    for (const FicheBatterie& fiche : batteries) {
        std::optional<double> facteur = 1.0;
        if (fiche.enCharge) {
            facteur.reset();
            if (fiche.tension) {
                facteur = static_cast<double>(*fiche.tension) / 1e6;  // µAh x V = µWh
            }
        }
        const auto ajouter = [&facteur](std::optional<double>& somme, const std::optional<long long>& terme) {
            if (somme && facteur && terme) {
                *somme += static_cast<double>(*terme) * *facteur;
            } else {
                somme.reset();
            }
        };
        ajouter(total.maintenant, fiche.maintenant);
        ajouter(total.pleine, fiche.pleine);
        ajouter(total.origine, fiche.origine);
    }
    return total;
}

Statut montrerEtat(const EtatAlimentation& etat, bool enJson, Sortie& sortie)
{
    ecrireToujours(sortie, enJson ? etatJson(etat) : formaterEtat(etat));
    if (etat.batteries.empty()) {
        signaler(sortie, messageSansBatterie());
        return Statut::batterieIllisible;
    }
    return Statut::reussi;
}
