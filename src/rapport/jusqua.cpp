// The rundown (--jusqua), as text and as JSON.
#include "rapport/jusqua.h"

#include "batterie/grandeurs.h"
#include "rapport/json_commun.h"
#include "rapport/phases.h"
#include "rapport/precis.h"
#include "rapport/unites.h"

using nlohmann::json;

std::string ligneExecutionJusqua(int seuil)
{
    return formater("Execution du test jusqu'a %d %% de batterie\n", seuil);
}

std::string lignePendantJusqua(int seuil)
{
    return formater("Le test va s'executer jusqu'a %d %% de batterie\n", seuil);
}

// Elapsed time is truncated to whole seconds; the delay and the battery percent appear only when
// known, e.g. "Test en cours : 42 s sur 600 s, jusqu'a 20 % (batterie a 35 %)", then the
// measurement from mesureEnCours.
std::string ligneProgressionJusqua(double ecoule, const std::optional<int>& delai, int seuil,
                                   const std::optional<int>& pourcentage, const std::optional<MesurePrecise>& mesure)
{
    std::string ligne = "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s";
    if (delai) {
        ligne += " sur " + std::to_string(*delai) + " s";
    }
    ligne += ", jusqu'a " + std::to_string(seuil) + " %";
    if (pourcentage) {
        ligne += " (batterie a " + std::to_string(*pourcentage) + " %)";
    }
    return ligne + mesureEnCours(mesure, false);
}

std::string formaterDecharge(const DechargeMesuree& d)
{
    // The consumed amount and the mean drain are added only when known, each in energy or charge
    // units as d.enEnergie says.
    std::string texte = formater("Decharge mesuree : de %d %% a %d %% en ", d.pourcentageDebut, d.pourcentageFin) +
                        heuresMinutes(d.duree);
    if (d.consomme) {
        texte += ", " + quantite(*d.consomme, d.enEnergie) + " consommes";
    }
    if (d.puissance) {
        texte += ", soit " + debit(*d.puissance, d.enEnergie) + " en moyenne";
    }
    texte += "\nAUTONOMIE REELLE : ";
    // Without an autonomy the battery did not discharge, and the line says so instead of a number.
    texte += d.autonomie ? entier(*d.autonomie) + " minutes de 100 % a 0 % a ce regime\n"
                         : std::string("INCONNUE (la batterie ne s'est pas dechargee)\n");
    return texte + lignesPhases(d.phases, d.enEnergie);
}

json dechargeEnJson(const DechargeMesuree& d)
{
    json objet{{"pourcentage_debut", d.pourcentageDebut},
               {"pourcentage_fin", d.pourcentageFin},
               {"duree_s", d.duree},
               {"autonomie_reelle_min", enJson(d.autonomie)},
               {"phases", phasesEnJson(d.phases, d.enEnergie)}};
    // Both branches write energie_consommee_wh and puissance_w; for charge-counting batteries they
    // are null, the charge goes in mAh through milliDepuisUnite, and d.puissance is given as a
    // current.
    if (d.enEnergie) {
        objet.update({{"energie_consommee_wh", enJson(d.consomme)}, {"puissance_w", enJson(d.puissance)}});
    } else {
        objet.update({{"energie_consommee_wh", nullptr},
                      {"puissance_w", nullptr},
                      {"charge_consommee_mah", d.consomme ? json(milliDepuisUnite(*d.consomme)) : json(nullptr)},
                      {"courant_a", enJson(d.puissance)}});
    }
    return objet;
}
