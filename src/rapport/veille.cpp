#include "rapport/veille.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "rapport/json_commun.h"
#include "rapport/unites.h"

std::string joursHeures(double secondes)
{
    const long long heures = std::llround(secondes / 3600.0);
    if (heures < 24) {
        return std::to_string(heures) + " h";
    }
    return std::to_string(heures / 24) + " j " + std::to_string(heures % 24) + " h";
}

std::string ligneMiseEnVeille(int numero, const VeilleMesuree& mesuree, bool enEnergie)
{
    const Veille& v = mesuree.veille;
    std::string texte = "Veille " + std::to_string(numero) + " : " + heuresMinutes(v.fin - v.debut) + ", de " +
                        pourcentageOuInconnu(mesuree.avant) + " % a " + pourcentageOuInconnu(mesuree.apres) + " %, " +
                        quantite(v.consomme, enEnergie, 2) + ", soit " + debit(v.puissance, enEnergie, 1) +
                        " a plus ou moins " + entier(v.incertitude) + " %";
    if (v.pourcentParHeure > 0.0) {
        texte += " ; " + decimal(v.pourcentParHeure, 1) +
                 " % par heure ; batterie pleine : " + joursHeures(secondesBatteriePleine(v.pourcentParHeure)) +
                 " en veille";
    }
    return texte + "\n";
}

double secondesBatteriePleine(double pourcentParHeure)
{
    // A full battery drains its 100 % at that pace.
    return 3600.0 * 100.0 / pourcentParHeure;
}

TotalVeilles totaliserVeilles(const std::vector<VeilleMesuree>& veilles)
{
    TotalVeilles total;
    total.nombre = veilles.size();
    double pourcentHeures = 0.0;  // percent per hour times seconds, summed
    bool pourcentConnu = !veilles.empty();
    for (const VeilleMesuree& m : veilles) {
        const double duree = m.veille.fin - m.veille.debut;
        total.duree += duree;
        total.consomme += m.veille.consomme;
        total.consommeMin += m.veille.consommeMin;
        total.consommeMax += m.veille.consommeMax;
        pourcentHeures += m.veille.pourcentParHeure * duree;
        pourcentConnu = pourcentConnu && m.veille.pourcentParHeure > 0.0;
    }
    if (total.duree > 0.0) {
        const double heures = total.duree / 3600.0;
        total.puissance = total.consomme / heures;
        total.puissanceMin = total.consommeMin / heures;
        total.puissanceMax = total.consommeMax / heures;
        // Each sleep's share of the full charge, weighed by its time: the
        // whole drain over the whole time, the full charge being one.
        if (pourcentConnu) {
            total.pourcentParHeure = pourcentHeures / total.duree;
        }
    }
    return total;
}

std::string ligneTotalVeilles(const std::vector<VeilleMesuree>& veilles, bool enEnergie)
{
    const TotalVeilles total = totaliserVeilles(veilles);
    std::string texte = "Total : " + std::to_string(total.nombre) + (total.nombre > 1 ? " veilles, " : " veille, ") +
                        heuresMinutes(total.duree) + ", " + quantite(total.consomme, enEnergie, 2);
    if (total.puissance) {
        texte += ", soit " + debit(*total.puissance, enEnergie, 1) + " en moyenne (de " +
                 debit(*total.puissanceMin, enEnergie, 1) + " a " + debit(*total.puissanceMax, enEnergie, 1) + ")";
    }
    return texte + "\n";
}

std::string aucuneVeille()
{
    return "Aucune mise en veille pendant la mesure.\n";
}

std::string ligneVeilleNonMesuree(int numero, double duree, std::optional<int> avant, std::optional<int> apres)
{
    return "Veille " + std::to_string(numero) + " : " + heuresMinutes(duree) + ", de " + pourcentageOuInconnu(avant) +
           " % a " + pourcentageOuInconnu(apres) + " % ; trop peu de releves eveille pour mesurer sa consommation\n";
}

std::string ligneDebutVeille(std::optional<int> duree)
{
    std::string texte = "Mesure de la consommation en veille : mettez l'ordinateur en veille, puis reveillez-le.\n";
    if (duree) {
        texte += "La mesure dure " + std::to_string(*duree) + " secondes ; Entree ou Ctrl+C la termine avant.\n";
    } else {
        texte += "Entree ou Ctrl+C termine la mesure.\n";
    }
    return texte;
}

std::string veillesJson(const std::vector<VeilleMesuree>& veilles, bool enEnergie, double duree, Statut statut)
{
    nlohmann::json liste = nlohmann::json::array();
    for (const VeilleMesuree& m : veilles) {
        const Veille& v = m.veille;
        nlohmann::json veille{{"debut_s", v.debut},
                              {"fin_s", v.fin},
                              {"duree_s", v.fin - v.debut},
                              {"pourcentage_par_heure", v.pourcentParHeure}};
        veille[enEnergie ? "energie_wh" : "charge_ah"] = v.consomme;
        veille.update(debitJson(enEnergie, v.puissance, v.puissanceMin, v.puissanceMax));
        liste.push_back(veille);
    }
    const nlohmann::json objet{{"statut", enEntier(statut)},
                               {"duree_s", duree},
                               {"veille_s", totaliserVeilles(veilles).duree},
                               {"veilles", liste}};
    return ligneJson(objet);
}
