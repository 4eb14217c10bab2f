// In simulation, the coverage of the percent-only interval: each gauge
// model read as a battery that gives its whole percent alone.
#include "pourcentage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "batterie/grandeurs.h"
#include "commun.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

// Runs for each model, power and duration.
constexpr int tirages = 300;

// The counts of Couverture without the stopping rule's fields.
struct CouverturePourcentage {
    int resultats = 0;
    int couverts = 0;
    int refus = 0;
    std::vector<double> demiLargeurs;  // %
};

// The true drain of the percent over the window measured, % per hour.
double vraiParHeure(const JaugeSimulee& jauge, const ResultatPourcentage& r)
{
    // Multiplied by 100 and divided by the full capacity, the drain per hour becomes percent per
    // hour, to match parHeureMin and parHeureMax.
    return 100.0 * parHeure(parSecondeVraie(jauge, r.debut, r.debut + r.fenetre)) / jauge.pleine;
}

// The gauge is taken by value, so the start, phase and seed set here stay out of the caller's
// copy.
CouverturePourcentage simuler(JaugeSimulee jauge, int duree, std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    jauge.sansCompteurs = true;
    CouverturePourcentage c;
    std::vector<Releve> releves;
    for (int tirage = 0; tirage < tirages; ++tirage) {
        // Each run starts between 90 and 95 % of full, at an update phase drawn anywhere in one
        // period.
        jauge.depart = jauge.pleine * (0.90 + 0.05 * unite(generateur));
        jauge.phase = jauge.periode * unite(generateur);
        jauge.graine = generateur();
        releves.clear();
        for (int k = 0; k <= duree; ++k) {
            // The first and last readings fall on whole seconds; those between are late by up to
            // gigueSimulee.
            const double t = k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur);
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        // A run without a percent result is counted as a refusal and adds no half-width.
        if (!mesure.pourcentage) {
            ++c.refus;
            continue;
        }
        const ResultatPourcentage& r = *mesure.pourcentage;
        const double vrai = vraiParHeure(jauge, r);
        ++c.resultats;
        // Both bounds are inclusive.
        c.couverts += r.parHeureMin <= vrai && vrai <= r.parHeureMax ? 1 : 0;
        c.demiLargeurs.push_back(r.incertitude);
    }
    return c;
}

}  // namespace

double mesurerPourcentageSeul()
{
    std::printf(
        "\nthe percent-only interval (no counter, the whole percent alone) in simulation: each gauge model\n"
        "read without its counters; coverage of the true drain in %% per hour, median half-width,\n"
        "refusals (fewer than 3 changes) over %d runs\n",
        tirages);
    std::printf("%-26s %6s %6s %8s %7s %6s\n", "model", "W", "s", "cover%", "half%", "refus");
    double couvertureMin = 100.0;
    // The seed moves on by one for each cell, so every cell has its own draws, the same from run
    // to run.
    std::uint64_t graine = 20261220;
    for (const auto& [defaut, libelle] : modelesDeJauge) {
        // Its percent is that of two batteries, one empty: another gauge's drain.
        if (defaut == Defaut::deuxBatteries) {
            continue;
        }
        for (const double watts : {5.0, 15.0, 40.0}) {
            for (const int duree : {1800, 3600, 7200}) {
                // The battery runs empty before the end: no drain to measure.
                if (watts * duree / 3600.0 > 0.8 * pleineSimulee / 1e6) {
                    continue;
                }
                const CouverturePourcentage c = simuler(jaugeDuModele(defaut, watts, duree), duree, graine++);
                const double couverture = pourcent(c.couverts, c.resultats);
                // Cells with fewer than 20 results are printed but leave the minimum alone.
                if (c.resultats >= 20) {
                    couvertureMin = std::min(couvertureMin, couverture);
                }
                std::printf("%-26s %6.0f %6d %8.1f %7.1f %6d\n", libelle, watts, duree, couverture,
                            quantile(c.demiLargeurs, 0.5), c.refus);
            }
        }
    }
    // Stays 100 when no cell has 20 results.
    return couvertureMin;
}
