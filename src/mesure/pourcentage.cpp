// The drain from the whole percent alone, for batteries that give no counter.
#include "mesure/pourcentage.h"

#include <algorithm>
#include <limits>

#include "batterie/grandeurs.h"
#include "mesure/precis.h"
#include "mesure/trous.h"

namespace {

// Minutes of a full battery at full load, as for the counters.
constexpr double autonomieMin = 1.0;
constexpr double autonomieMax = 100 * 60.0;

// The percent is a counter of 1 % steps: shown rounded down (or to the
// nearest) by the gauge, and seen to change at the first reading after the
// true level crossed a whole percent.
constexpr double pasDuPourcentage = 1.0;

// QUIRK: the percent alone never shows how often the gauge updates: each crossing may be seen a slow gauge's period
// late. The slope is then off by up to that period over the window, however straight the crossings line up.
constexpr double retardDeJaugeMax = 30.0;  // s

// A gauge whose percent ticks up by one while it discharges: noise, not a
// charge; more is one.
constexpr double remonteeToleree = 1.0;

}  // namespace

MesurePourcentage mesurerPourcentage(std::span<const Point> points, std::optional<double> pleine, std::size_t raccords)
{
    MesurePourcentage mesure;
    std::size_t changements = 0;
    double plusBas = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        changements += i > 0 && points[i].compteur != points[i - 1].compteur ? 1 : 0;
        plusBas = std::min(plusBas, points[i].compteur);
        if (points[i].compteur - plusBas > remonteeToleree) {
            mesure.refus = RefusPourcentage::remontee;
            return mesure;
        }
    }
    if (changements < changementsMinPourcentage) {
        mesure.refus = RefusPourcentage::tropPeuDeChangements;
        return mesure;
    }
    // QUIRK: a battery that gives its percent alone: the instants it changes are crossings of 1 % levels.
    // The counters' line with a step of 1 %: its interval weighs the step,
    // the sampling's timing and how few the crossings are.
    const auto ajustement = ajusterDroite(points, pasDuPourcentage);
    if (!ajustement || ajustement->pente.parSeconde <= 0.0) {
        mesure.refus = RefusPourcentage::remontee;
        return mesure;
    }
    ResultatPourcentage r;
    r.droite = ajustement->droite;
    r.debut = ajustement->pente.debut;
    r.fenetre = ajustement->pente.fin - ajustement->pente.debut;
    r.baisse = ajustement->pente.parSeconde * r.fenetre;
    r.parHeure = parHeure(ajustement->pente.parSeconde);
    // QUIRK: across a hole the percent's fall is known to a step only: each joint may offset the line by one.
    const double raccordes = static_cast<double>(raccords) * pasDuPourcentage / r.fenetre;
    const double relative =
        std::min(std::max((ajustement->incertitude.demiLargeur + raccordes) / ajustement->pente.parSeconde,
                          retardDeJaugeMax / r.fenetre),
                 1.0);
    r.incertitude = 100.0 * relative;
    r.parHeureMin = r.parHeure * (1.0 - relative);
    r.parHeureMax = r.parHeure * (1.0 + relative);
    r.changements = ajustement->incertitude.changements;
    const auto vie = [](double parHeure) {
        return parHeure > 0.0 ? 100.0 / parHeure * 60.0 : std::numeric_limits<double>::infinity();
    };
    r.autonomiePleine = vie(r.parHeure);
    r.autonomiePleineMin = vie(r.parHeureMax);
    r.autonomiePleineMax = vie(r.parHeureMin);
    if (r.autonomiePleine < autonomieMin || r.autonomiePleine > autonomieMax) {
        mesure.refus = RefusPourcentage::horsLimites;
        mesure.autonomieRefusee = r.autonomiePleine;
        return mesure;
    }
    if (pleine && *pleine > 0.0) {
        const double wh = *pleine / microParUnite;
        r.pleine = wh;
        r.puissance = wh * r.parHeure / 100.0;
        r.puissanceMin = wh * r.parHeureMin / 100.0;
        r.puissanceMax = wh * r.parHeureMax / 100.0;
    }
    mesure.resultat = r;
    return mesure;
}

Veille veilleAuPourcentage(const Point& avant, const Point& apres, double parSeconde, double usuel,
                           std::optional<double> pleine)
{
    Veille v;
    v.debut = avant.instant;
    v.fin = apres.instant;
    // Each end shows a level within a step of the truth, and may be a slow
    // gauge's period late; the sampler's interval at each end was awake.
    const double chute = std::max(avant.compteur - apres.compteur, 0.0);
    const double demi = pasDuPourcentage + 2.0 * std::max(parSeconde, 0.0) * (usuel + retardDeJaugeMax);
    v.consomme = chute;
    v.consommeMin = std::max(chute - demi, 0.0);
    v.consommeMax = chute + demi;
    // In points of a full charge of 100, then in Wh where the full energy is known.
    v.chiffree = pleine && *pleine > 0.0;
    chiffrerVeille(v, v.chiffree ? *pleine / microParUnite / 100.0 : 0.0, 100.0);
    return v;
}
