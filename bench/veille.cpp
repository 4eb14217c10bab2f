// In simulation, a laptop that sleeps in the middle of a log: no reading
// for 5 to 20 minutes while the battery drains at 2 to 10 % of the awake
// drain. Whether the hole's interval holds the true energy used asleep,
// over every gauge model; and the same read as a battery that gives its
// percent alone, whose interval is on the percent lost per hour.
#include "veille.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "commun.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

constexpr int journauxParModele = 200;
constexpr int dureeJournal = 3600;  // s

struct Bilan {
    int veilles = 0;
    int couvertes = 0;
    int refus = 0;
    int manquees = 0;              // logs whose hole was not found
    std::vector<double> largeurs;  // half-widths, % of the energy asleep
};

// Whether the hole's interval holds the truth: the energy (or charge) in
// the measurement's unit, or with the percent alone, the percent per hour.
bool couverte(const JaugeSimulee& jauge, const MesurePrecise& mesure, const Veille& v)
{
    const double perdu = niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin);
    if (mesure.pourcentage) {
        const double vrai = 100.0 * perdu / jauge.pleine * 3600.0 / (v.fin - v.debut);
        return v.pourcentParHeureMin <= vrai && vrai <= v.pourcentParHeureMax;
    }
    // The truth in the measurement's unit: charge at its one voltage.
    const ResultatPrecis& r = *mesure.resultat;
    const double volts = jauge.unite == Unite::charge && r.tension ? *r.tension / 1e6 : 1.0;
    const double vraie = perdu / 1e6 * volts;
    return v.consommeMin <= vraie && vraie <= v.consommeMax;
}

Bilan simulerVeilles(Defaut defaut, bool pourcentageSeul, std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    Bilan bilan;
    std::vector<Releve> releves;
    for (int journal = 0; journal < journauxParModele; ++journal) {
        JaugeSimulee jauge = jaugeDuModele(defaut, 15.0, dureeJournal);
        jauge.sansCompteurs = pourcentageSeul;
        jauge.pleineSansCompteur = pourcentageSeul;
        jauge.depart = jauge.pleine * (0.80 + 0.01 * unite(generateur));
        jauge.phase = jauge.periode * unite(generateur);
        jauge.graine = generateur();
        // The sleep as a drain of its own between two instants: the
        // models whose drain changes keep their gauge, not their shape.
        const double debut = 900.0 + 900.0 * unite(generateur);
        const double fin = debut + 300.0 + 900.0 * unite(generateur);
        jauge.regimes = {{debut, 0.02 + 0.08 * unite(generateur)}, {fin, 1.0}};
        releves.clear();
        for (int k = 0; k <= dureeJournal; ++k) {
            const double t = k == 0 || k == dureeJournal ? k : k + gigueSimulee * unite(generateur);
            if (t > debut && t < fin) {
                continue;
            }
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        if (!mesure.resultat && !mesure.pourcentage) {
            ++bilan.refus;
            continue;
        }
        const std::vector<Veille>& veilles = mesure.resultat ? mesure.resultat->veilles : mesure.pourcentage->veilles;
        if (veilles.size() != 1) {
            ++bilan.manquees;
            continue;
        }
        const Veille& v = veilles.front();
        ++bilan.veilles;
        bilan.couvertes += couverte(jauge, mesure, v) ? 1 : 0;
        // With the percent alone a sleep may show no fall at all: the width is then the bound's own.
        bilan.largeurs.push_back(mesure.pourcentage ? v.pourcentParHeureMax - v.pourcentParHeure : v.incertitude);
    }
    return bilan;
}

}  // namespace

double mesurerVeilles()
{
    std::printf(
        "\na sleep of 5 to 20 min in an hour's log at 15 W, drained at 2 to 10 %% of that, over %d logs per\n"
        "model: holes found, the share whose interval holds the true energy used asleep (with the percent\n"
        "alone: the true percent lost per hour asleep), and the median half-width of that interval (with the\n"
        "percent alone: its upper half, in points of percent per hour)\n",
        journauxParModele);
    double couvertureMin = 100.0;
    std::uint64_t graine = 20280101;
    for (const bool pourcentageSeul : {false, true}) {
        std::printf("%-28s %7s %8s %8s %7s %6s\n", pourcentageSeul ? "model, percent alone" : "model", "holes",
                    "cover%", "width%", "missed", "refus");
        for (const auto& [defaut, nom] : modelesDeJauge) {
            // Its percent is that of two batteries, one empty: another gauge's drain.
            if (pourcentageSeul && defaut == Defaut::deuxBatteries) {
                continue;
            }
            const Bilan b = simulerVeilles(defaut, pourcentageSeul, graine++);
            const double couverture = pourcent(b.couvertes, b.veilles);
            couvertureMin = std::min(couvertureMin, couverture);
            std::printf("%-28s %7d %8.1f %8.0f %7d %6d\n", nom, b.veilles, couverture, quantile(b.largeurs, 0.5),
                        b.manquees, b.refus);
        }
    }
    return couvertureMin;
}
