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
        // A full battery drains its 100 % at that pace.
        texte += " ; " + decimal(v.pourcentParHeure, 1) +
                 " % par heure ; batterie pleine : " + joursHeures(3600.0 * 100.0 / v.pourcentParHeure) + " en veille";
    }
    return texte + "\n";
}

std::string ligneTotalVeilles(const std::vector<VeilleMesuree>& veilles, bool enEnergie)
{
    double duree = 0.0;
    double consomme = 0.0;
    double consommeMin = 0.0;
    double consommeMax = 0.0;
    for (const VeilleMesuree& m : veilles) {
        duree += m.veille.fin - m.veille.debut;
        consomme += m.veille.consomme;
        consommeMin += m.veille.consommeMin;
        consommeMax += m.veille.consommeMax;
    }
    std::string texte = "Total : " + std::to_string(veilles.size()) +
                        (veilles.size() > 1 ? " veilles, " : " veille, ") + heuresMinutes(duree) + ", " +
                        quantite(consomme, enEnergie, 2);
    if (duree > 0.0) {
        const double heures = duree / 3600.0;
        texte += ", soit " + debit(consomme / heures, enEnergie, 1) + " en moyenne (de " +
                 debit(consommeMin / heures, enEnergie, 1) + " a " + debit(consommeMax / heures, enEnergie, 1) + ")";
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
    double dormi = 0.0;
    for (const VeilleMesuree& m : veilles) {
        const Veille& v = m.veille;
        dormi += v.fin - v.debut;
        nlohmann::json veille{{"debut_s", v.debut},
                              {"fin_s", v.fin},
                              {"duree_s", v.fin - v.debut},
                              {"pourcentage_par_heure", v.pourcentParHeure}};
        veille[enEnergie ? "energie_wh" : "charge_ah"] = v.consomme;
        veille.update(debitJson(enEnergie, v.puissance, v.puissanceMin, v.puissanceMax));
        liste.push_back(veille);
    }
    const nlohmann::json objet{
        {"statut", enEntier(statut)}, {"duree_s", duree}, {"veille_s", dormi}, {"veilles", liste}};
    return ligneJson(objet);
}
