// The comparison of two runs, as text and as JSON.
#include "rapport/comparaison.h"

#include <algorithm>
#include <cmath>

#include "batterie/grandeurs.h"
#include "rapport/json_commun.h"
#include "rapport/unites.h"

namespace {

// Builds one side's line: the name given, the measured drain through debit in W or A as enEnergie
// says, the relative uncertainty to one decimal, the log path passed through propre, then the
// discharge duration as minutes and seconds.
std::string coteCompare(const char* nom, const CoteCompare& cote)
{
    return std::string(nom) + " : " + debit(cote.mesure.puissance, cote.mesure.enEnergie) + " a plus ou moins " +
           decimal(cote.mesure.incertitude, 1) + " % (" + propre(cote.chemin) + ", " + minutesSecondes(cote.duree) +
           ")\n";
}

}  // namespace

// Text goes in a fixed order: both sides, then either the significant difference or its absence
// (with the needed duration when known), then each side's full-battery autonomy, then a warning
// when the full charges differ in origin.
std::string formaterComparaison(const Comparaison& c)
{
    // As fine as the interval: a tenth of a watt, or a hundredth below that.
    const int plusFin = c.demiLargeur < (c.enEnergie ? 0.095 : 0.0095) ? 1 : 0;
    // Every difference and half-width shares one precision: in energy, a half-width of 0.05 W is
    // under 0.095, so plusFin is 1; a half-width of 0.5 W gives 0.
    const auto valeur = [&](double v) { return debit(v, c.enEnergie, plusFin); };
    std::string texte = coteCompare("A", c.a) + coteCompare("B", c.b);
    if (c.significative) {
        // The magnitude is printed unsigned and the sign only picks the words: a difference of
        // -0.3 reads as B using 0.3 "de moins" than A.
        texte += "Difference : B consomme " + valeur(std::abs(c.difference)) +
                 (c.difference < 0.0 ? " de moins" : " de plus") + " que A (" + decimal(std::abs(c.differencePct), 1) +
                 " %), a plus ou moins " + valeur(c.demiLargeur) + " (intervalle de confiance a 95 %)\n";
    } else {
        texte += "Pas de difference mesurable a plus ou moins " + valeur(c.demiLargeur) +
                 " (intervalle de confiance a 95 %)\n";
        // The size named is the larger of the observed difference and half the half-width: a
        // difference of 0.02 with demiLargeur 0.1 names 0.05.
        if (c.dureeNecessaire) {
            texte += "Pour distinguer une difference de " +
                     valeur(std::max(std::abs(c.difference), c.demiLargeur / 2)) +
                     ", chaque test devrait durer au moins " + minutesSecondes(*c.dureeNecessaire) + "\n";
        }
    }
    texte += "Autonomie batterie pleine : " + entier(c.a.mesure.autonomiePleine) + " minutes avec A, " +
             entier(c.b.mesure.autonomiePleine) + " minutes avec B\n";
    // Both full charges are shown in the comparison's unit to one decimal, so the reader sees how
    // far apart the batteries are.
    if (!c.memeBatterie) {
        texte += "Attention : A et B ne viennent pas de la meme batterie (pleine charge " +
                 quantite(c.a.mesure.pleine, c.enEnergie, 1) + " et " + quantite(c.b.mesure.pleine, c.enEnergie, 1) +
                 ").\n";
    }
    return texte;
}

std::string comparaisonJson(const Comparaison& c, Statut statut)
{
    using nlohmann::json;
    // Builds a side's object from its own measurement; the unit choice comes from the comparison,
    // so both sides use the same keys.
    const auto cote = [&c](const CoteCompare& cote) {
        const ResultatPrecis& r = cote.mesure;
        json objet{{"fichier", cote.chemin},
                   {"duree_decharge_s", cote.duree},
                   {"fenetre_s", r.fenetre},
                   {"incertitude_pct", r.incertitude},
                   {"autonomie_pleine_min", r.autonomiePleine}};
        // update merges the drain keys from debitJson into this object; a key of the same name
        // would replace the one set above.
        objet.update(debitJson(c.enEnergie, r.puissance, r.puissanceMin, r.puissanceMax));
        if (c.enEnergie) {
            objet["pleine_wh"] = r.pleine;
        } else {
            // In current mode the full charge goes through milliDepuisUnite and is keyed in mAh;
            // energy stays in Wh.
            objet["pleine_mah"] = milliDepuisUnite(r.pleine);
        }
        return objet;
    };
    // The suffix follows the unit: in current mode the keys read difference_a, difference_min_a
    // and difference_max_a.
    const std::string unite = c.enEnergie ? "_w" : "_a";
    json objet{
        {"version", AUTONOMIE_VERSION},
        {"a", cote(c.a)},
        {"b", cote(c.b)},
        {"difference" + unite, c.difference},
        {"difference_min" + unite, c.differenceMin},
        {"difference_max" + unite, c.differenceMax},
        {"difference_pct", c.differencePct},
        {"significative", c.significative},
        {"duree_necessaire_s", c.dureeNecessaire ? json(*c.dureeNecessaire) : json(nullptr)},
        {"meme_batterie", c.memeBatterie},
        {"statut", enEntier(statut)},
    };
    return ligneJson(objet);
}
