#include "mesure/comparaison.h"

#include <algorithm>
#include <cmath>

namespace {

// Full capacities further apart than this are two batteries: a deduced
// capacity is off by up to about half a point of the percent.
constexpr double ecartDeBatterie = 0.02;

// A difference unresolved is sought at no less than half the interval, and
// the duration for it carries a margin for the noise of the difference seen.
constexpr double cibleMin = 0.5;
constexpr double margeDeDuree = 1.5;

}  // namespace

RefusComparaison peutComparer(const AnalyseJournal& a, const AnalyseJournal& b)
{
    if (!a.mesure.resultat) {
        return RefusComparaison::mesureA;
    }
    if (!b.mesure.resultat) {
        return RefusComparaison::mesureB;
    }
    if (a.mesure.resultat->enEnergie != b.mesure.resultat->enEnergie) {
        return RefusComparaison::unites;
    }
    return RefusComparaison::aucun;
}

Comparaison comparer(const AnalyseJournal& a, const std::string& cheminA, const AnalyseJournal& b,
                     const std::string& cheminB)
{
    Comparaison c;
    c.a = CoteCompare{cheminA, *a.mesure.resultat, a.dureeDecharge};
    c.b = CoteCompare{cheminB, *b.mesure.resultat, b.dureeDecharge};
    const ResultatPrecis& ra = c.a.mesure;
    const ResultatPrecis& rb = c.b.mesure;
    c.enEnergie = ra.enEnergie;
    c.difference = rb.puissance - ra.puissance;
    // Two independent measurements: their 95 % half-widths add in quadrature.
    const double ha = ra.puissance * ra.incertitude / 100.0;
    const double hb = rb.puissance * rb.incertitude / 100.0;
    c.demiLargeur = std::hypot(ha, hb);
    c.differenceMin = c.difference - c.demiLargeur;
    c.differenceMax = c.difference + c.demiLargeur;
    c.differencePct = 100.0 * c.difference / ra.puissance;
    c.significative = std::abs(c.difference) > c.demiLargeur;
    if (!c.significative) {
        // The interval narrows at least as the window grows.
        const double cible = std::max(std::abs(c.difference), cibleMin * c.demiLargeur);
        const double fenetre = std::max(ra.fenetre, rb.fenetre);
        c.dureeNecessaire = std::ceil(fenetre * c.demiLargeur / cible * margeDeDuree);
    }
    const double plusGrande = std::max(ra.pleine, rb.pleine);
    c.memeBatterie = plusGrande <= 0.0 || std::abs(ra.pleine - rb.pleine) <= ecartDeBatterie * plusGrande;
    return c;
}
