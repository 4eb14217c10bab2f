/*
 * Turns measured sleeps into the text report and its JSON line. ligneDebutVeille prints the
 * instructions before measuring; each sleep then gets ligneMiseEnVeille, or ligneVeilleNonMesuree
 * when it could not be figured, numbered by the caller. ligneTotalVeilles and veillesJson both
 * rely on totaliserVeilles, which sums durations and consumption and weighs each sleep's percent
 * rate by its time asleep. Sleeps with a figured consumption give power in W or current in A;
 * otherwise only the percent per hour is shown.
 */
#include "rapport/veille.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <nlohmann/json.hpp>

#include "rapport/json_commun.h"
#include "rapport/unites.h"

std::string joursHeures(double secondes)
{
    // Rounded to whole hours first: 90000 s gives 25 h, "1 j 1 h", while 23.4 h gives "23 h".
    const long long heures = std::llround(secondes / 3600.0);
    if (heures < 24) {
        return std::to_string(heures) + " h";
    }
    return std::to_string(heures / 24) + " j " + std::to_string(heures % 24) + " h";
}

std::string pourcentParHeureEtBornes(const Veille& v)
{
    return decimal(v.pourcentParHeure, 1) + " % par heure (de " + decimal(v.pourcentParHeureMin, 1) + " a " +
           decimal(v.pourcentParHeureMax, 1) + ")";
}

std::string ligneMiseEnVeille(int numero, const VeilleMesuree& mesuree, bool enEnergie)
{
    const Veille& v = mesuree.veille;
    std::string texte = "Veille " + std::to_string(numero) + " : " + heuresMinutes(v.fin - v.debut) + ", de " +
                        pourcentageOuInconnu(mesuree.avant) + " % a " + pourcentageOuInconnu(mesuree.apres) + " %, ";
    // With a figured consumption: the amount with two decimals, the power or current with one more
    // decimal than usual, and its uncertainty as a whole percent.
    if (v.chiffree) {
        texte += quantite(v.consomme, enEnergie, 2) + ", soit " + debit(v.puissance, enEnergie, 1) +
                 " a plus ou moins " + entier(v.incertitude) + " %";
        if (v.pourcentParHeure > 0.0) {
            texte += " ; " + decimal(v.pourcentParHeure, 1) + " % par heure";
        }
    } else {
        // The percent alone: its rate and bounds, nothing in Wh.
        texte += pourcentParHeureEtBornes(v);
    }
    // Only a positive rate gives an autonomy, which keeps secondesBatteriePleine from dividing by
    // zero.
    if (v.pourcentParHeure > 0.0) {
        texte += " ; batterie pleine : " + joursHeures(secondesBatteriePleine(v.pourcentParHeure)) + " en veille";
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
    // An empty list has no rate, while chiffre stays true, so the total shows 0 veille with a
    // consumption of zero.
    bool pourcentConnu = !veilles.empty();
    total.chiffre = true;
    for (const VeilleMesuree& m : veilles) {
        // One sleep without a figured consumption makes the whole total percent-only.
        total.chiffre = total.chiffre && m.veille.chiffree;
        const double duree = m.veille.fin - m.veille.debut;
        total.duree += duree;
        total.consomme += m.veille.consomme;
        total.consommeMin += m.veille.consommeMin;
        total.consommeMax += m.veille.consommeMax;
        // Weighted by time: 1 h at 2 % per hour and 3 h at 1 % per hour give (2·3600 + 1·10800) /
        // 14400 = 1.25 % per hour.
        pourcentHeures += m.veille.pourcentParHeure * duree;
        // Any sleep without a positive rate leaves the average unset.
        pourcentConnu = pourcentConnu && m.veille.pourcentParHeure > 0.0;
    }
    // Power and its bounds are set only with a positive time and every sleep figured; otherwise
    // they stay empty.
    if (total.duree > 0.0 && total.chiffre) {
        const double heures = total.duree / 3600.0;
        total.puissance = total.consomme / heures;
        total.puissanceMin = total.consommeMin / heures;
        total.puissanceMax = total.consommeMax / heures;
    }
    // Each sleep's share of the full charge, weighed by its time: the
    // whole drain over the whole time, the full charge being one.
    if (total.duree > 0.0 && pourcentConnu) {
        total.pourcentParHeure = pourcentHeures / total.duree;
    }
    return total;
}

std::string ligneTotalVeilles(const std::vector<VeilleMesuree>& veilles, bool enEnergie)
{
    const TotalVeilles total = totaliserVeilles(veilles);
    std::string texte = "Total : " + std::to_string(total.nombre) + (total.nombre > 1 ? " veilles, " : " veille, ") +
                        heuresMinutes(total.duree);
    // When not every sleep is figured, no quantity is printed, only the average percent rate when
    // there is one.
    if (!total.chiffre) {
        // The percent alone: the drain an hour over the whole time asleep.
        if (total.pourcentParHeure) {
            texte += ", " + decimal(*total.pourcentParHeure, 1) + " % par heure en moyenne";
        }
        return texte + "\n";
    }
    texte += ", " + quantite(total.consomme, enEnergie, 2);
    // The bounds are read only here, where the power is set, since totaliserVeilles sets all three
    // together.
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
    std::vector<Veille> liste;
    // Copies each sleep's measurement for veillesEnJson, leaving out the percentages before and
    // after.
    std::transform(veilles.begin(), veilles.end(), std::back_inserter(liste),
                   [](const VeilleMesuree& m) { return m.veille; });
    // duree_s is the whole measurement's length, veille_s only the time asleep, summed over all
    // sleeps.
    const nlohmann::json objet{{"statut", enEntier(statut)},
                               {"duree_s", duree},
                               {"veille_s", totaliserVeilles(veilles).duree},
                               {"veilles", veillesEnJson(liste, enEnergie)}};
    return ligneJson(objet);
}
