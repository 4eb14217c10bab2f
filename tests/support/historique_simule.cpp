/*
 * Builds simulated wear histories for the tests. simulerHistorique draws everything from one
 * generator seeded by graine, and each kept day gives one reading whose health falls linearly by
 * perteParAn per year. On top of that line it adds recalibration jumps, a day-to-day wander, noise
 * and gaps. modelesHistorique gives named variants of the default model.
 */
#include "historique_simule.h"

#include <cmath>
#include <random>

namespace {

// 2025-01-01T00:00:00Z: the first day of every simulated history.
constexpr std::int64_t premierJour = 1'735'689'600;

}  // namespace

HistoriqueSimule simulerHistorique(const ModeleHistorique& modele, std::uint64_t graine)
{
    std::mt19937_64 alea(graine);
    std::uniform_real_distribution<double> uniforme(0.0, 1.0);
    std::normal_distribution<double> normale(0.0, 1.0);
    HistoriqueSimule h;
    h.perteVraie = modele.perteParAn;
    const auto jours = static_cast<int>(std::lround(modele.jours));
    double decalage = 0.0;  // what the recalibrations added, in percent
    // The wander starts from its steady spread.
    double errance = modele.errance * normale(alea);
    // Keeps the wander's spread at errance every day: rho²σ² + σ²(1 − rho²) = σ². For example, a
    // correlation of 0.8 gives garde = 0.6.
    const double garde = std::sqrt(1.0 - modele.correlationJour * modele.correlationJour);
    int lacuneJusqua = -1;
    for (int jour = 0; jour <= jours; ++jour) {
        errance = modele.correlationJour * errance + modele.errance * garde * normale(alea);
        // A daily chance of sautsParAn / 365.25, so 12 jumps a year give about 3.3 % per day.
        if (jour > 0 && uniforme(alea) < modele.sautsParAn / 365.25) {
            // Up or down alike, back towards the truth once far from it.
            const double taille = modele.sautMin + (modele.sautMax - modele.sautMin) * uniforme(alea);
            // Beyond 5 points of offset the jump goes against its sign, so an offset of 6 gives
            // sens = −1.
            const double sens = std::abs(decalage) > 5.0 ? -std::copysign(1.0, decalage)
                                : uniforme(alea) < 0.5   ? -1.0
                                                         : 1.0;
            decalage += sens * taille;
            ++h.sauts;
        }
        if (jour > 0 && jour < jours && uniforme(alea) < modele.lacunesParAn / 365.25) {
            // A gap lasts from 7 to lacuneJoursMax days. While jour ≤ lacuneJusqua, no reading is
            // kept; the starting value of −1 means no gap.
            lacuneJusqua = jour + 7 + static_cast<int>((modele.lacuneJoursMax - 7.0) * uniforme(alea));
        }
        // The first and the last day are always read: the history spans its days.
        const bool lue = jour == 0 || jour == jours || (jour > lacuneJusqua && uniforme(alea) >= modele.absence);
        // The reading's hour falls between 8 h and 20 h.
        const double heure = 8.0 + 12.0 * uniforme(alea);
        if (!lue) {
            continue;
        }
        // Time in days since the first day: day 3 at 14 h gives 3.583.
        const double t = jour + heure / 24.0;
        const double sante =
            modele.santeInitiale - modele.perteParAn * t / 365.25 + decalage + errance + modele.bruit * normale(alea);
        MesureUsure m;
        m.instant = premierJour + static_cast<std::int64_t>(std::llround(t * 86400.0));
        m.batterie = "BAT0";
        m.serie = "4711";
        // Full capacity is the design capacity scaled by the health in percent, then rounded.
        m.pleine = std::llround(static_cast<double>(modele.origine) * sante / 100.0);
        m.origine = modele.origine;
        // Cycles grow by 0.6 a day, truncated: day 100 gives 70.
        m.cycles = 10 + static_cast<long long>(jour * 0.6);
        h.mesures.push_back(m);
    }
    return h;
}

// Each variant starts from the default model and changes only the fields it names.
std::vector<ModeleHistorique> modelesHistorique()
{
    ModeleHistorique base;
    std::vector<ModeleHistorique> modeles;
    auto m = base;
    m.nom = "ordinaire";
    modeles.push_back(m);
    m = base;
    m.nom = "bruitee";
    m.bruit = 0.5;
    modeles.push_back(m);
    m = base;
    m.nom = "errante";
    m.bruit = 0.15;
    m.errance = 0.3;
    m.correlationJour = 0.8;
    modeles.push_back(m);
    m = base;
    m.nom = "lacunaire";
    m.lacunesParAn = 6.0;
    m.absence = 0.5;
    modeles.push_back(m);
    m = base;
    m.nom = "recalibree";
    m.sautsParAn = 12.0;
    m.sautMin = 1.0;
    m.sautMax = 6.0;
    modeles.push_back(m);
    m = base;
    m.nom = "courte";
    m.jours = 45.0;
    modeles.push_back(m);
    m = base;
    m.nom = "stable";
    m.perteParAn = 0.0;
    modeles.push_back(m);
    m = base;
    m.nom = "longue";
    m.jours = 3 * 365.0;
    m.perteParAn = 3.0;
    modeles.push_back(m);
    return modeles;
}
