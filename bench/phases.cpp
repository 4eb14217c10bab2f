// In simulation, the phases that the analysis of a long log finds: their
// number against the drains the log truly went through, and whether each
// phase's interval holds the true mean drain over its own span.
#include "phases.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "commun.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

constexpr int journauxParCas = 200;

struct CasPhases {
    const char* nom;
    Defaut defaut;
    double watts;
    std::vector<Regime> regimes;
    int duree;              // s
    std::size_t attendues;  // phases the drain truly went through; 1 for one that never holds still
    double pas = 0.0;       // µWh, 0: the model's
    double periode = 0.0;   // s, 0: the model's
};

// The drains a model goes through of itself over 1 h: one, or its own change.
std::size_t drainsDuModele(Defaut defaut)
{
    return defaut == Defaut::changeDeRegime || defaut == Defaut::rafale ? 2 : 1;
}

std::vector<CasPhases> casDePhases()
{
    // Every model as it comes, then with a drain that falls at 30 min where
    // the model does not change it itself.
    std::vector<CasPhases> cas;
    for (const auto& [defaut, nom] : modelesDeJauge) {
        cas.push_back({nom, defaut, 15.0, {}, 3600, drainsDuModele(defaut)});
        if (drainsDuModele(defaut) == 1 && defaut != Defaut::alternance) {
            cas.push_back({"  the same, 15 then 8 W", defaut, 15.0, {{0, 1.0}, {1800, 8.0 / 15}}, 3600, 2});
        }
    }
    std::vector<CasPhases> autres = {
        {"ideal steps, steady 1 h", Defaut::aucun, 15.0, {}, 3600, 1},
        {"noisy voltage, steady 1 h", Defaut::tensionBruitee, 15.0, {}, 3600, 1},
        {"published late, steady 1 h", Defaut::publicationTardive, 15.0, {}, 3600, 1},
        {"15 then 8 W at 30 min", Defaut::aucun, 15.0, {{0, 1.0}, {1800, 8.0 / 15}}, 3600, 2},
        {"noisy voltage, 15 then 8 W", Defaut::tensionBruitee, 15.0, {{0, 1.0}, {1800, 8.0 / 15}}, 3600, 2},
        {"recal. down, 15 then 8 W", Defaut::recalibrageBas, 15.0, {{0, 1.0}, {1800, 8.0 / 15}}, 3600, 2},
        {"10, 6, 20 W", Defaut::aucun, 10.0, {{0, 1.0}, {1200, 0.6}, {2400, 2.0}}, 3600, 3},
        {"3.5/6.5 W by turns, 61 s, 5 h", Defaut::alternance, 5.0, {}, 18000, 1},
        {"  the same, 1 mWh every 1 s", Defaut::alternance, 5.0, {}, 18000, 1, 1e3, 1.0},
        {"15 then 8 W, 1 mWh every 1 s", Defaut::aucun, 15.0, {{0, 1.0}, {1800, 8.0 / 15}}, 3600, 2, 1e3, 1.0},
    };
    cas.insert(cas.end(), autres.begin(), autres.end());
    return cas;
}

struct Bilan {
    std::vector<double> nombres;
    int enTrop = 0;  // logs with more phases than the drain went through
    int phases = 0;
    int couvertes = 0;
    int refus = 0;
};

Bilan simulerPhases(const CasPhases& cas, std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    Bilan bilan;
    std::vector<Releve> releves;
    for (int journal = 0; journal < journauxParCas; ++journal) {
        JaugeSimulee jauge = jaugeDuModele(cas.defaut, cas.watts, cas.duree);
        jauge.regimes = cas.regimes;
        jauge.pas = cas.pas > 0.0 ? cas.pas : jauge.pas;
        jauge.periode = cas.periode > 0.0 ? cas.periode : jauge.periode;
        jauge.depart = jauge.pleine * (0.80 + 0.01 * unite(generateur));
        jauge.phase = jauge.periode * unite(generateur);
        jauge.graine = generateur();
        releves.clear();
        for (int k = 0; k <= cas.duree; ++k) {
            const double t = k == 0 || k == cas.duree ? k : k + gigueSimulee * unite(generateur);
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        if (!mesure.resultat) {
            ++bilan.refus;
            continue;
        }
        const std::vector<Phase>& phases = mesure.resultat->phases;
        bilan.nombres.push_back(static_cast<double>(phases.size()));
        bilan.enTrop += phases.size() > cas.attendues ? 1 : 0;
        for (std::size_t i = 0; i < phases.size(); ++i) {
            // A cut is placed within a couple of updates of the change, or
            // a few readings where updates come every second: the truth is
            // the drain over the phase away from its cuts by that.
            const Phase& p = phases[i];
            const double marge = std::max(2.0 * jauge.periode, 5.0);
            const double debut = i == 0 ? p.debut : std::min(p.debut + marge, (p.debut + p.fin) / 2);
            const double fin = i + 1 == phases.size() ? p.fin : std::max(p.fin - marge, (p.debut + p.fin) / 2);
            // W, or A; a charge the fit turned into energy at its voltage in W.
            const double volts = jauge.unite == Unite::charge && mesure.resultat->enEnergie && mesure.resultat->tension
                                     ? *mesure.resultat->tension / 1e6
                                     : 1.0;
            const double vraie = parSecondeVraie(jauge, debut, fin) * 3600.0 / 1e6 * volts;
            ++bilan.phases;
            bilan.couvertes += p.puissanceMin <= vraie && vraie <= p.puissanceMax ? 1 : 0;
        }
    }
    return bilan;
}

}  // namespace

double mesurerPhases()
{
    std::printf(
        "\nthe phases of long logs in simulation, read once a second, 10 mWh steps every 8 s unless the model\n"
        "says, over %d logs each: phases found (median, max) against the drains the log went through, logs\n"
        "with more, and the share of phases whose interval holds the true mean drain over their own span,\n"
        "two updates (five seconds at least) away from their cuts\n",
        journauxParCas);
    std::printf("%-32s %5s %6s %5s %7s %8s %8s %6s\n", "case", "true", "med", "max", "more", "phases", "cover%",
                "refus");
    double couvertureMin = 100.0;
    std::uint64_t graine = 20270101;
    for (const CasPhases& cas : casDePhases()) {
        const Bilan b = simulerPhases(cas, graine++);
        const double couverture = pourcent(b.couvertes, b.phases);
        couvertureMin = std::min(couvertureMin, couverture);
        std::printf("%-32s %5zu %6.0f %5.0f %7d %8d %8.1f %6d\n", cas.nom, cas.attendues, quantile(b.nombres, 0.5),
                    quantile(b.nombres, 1.0), b.enTrop, b.phases, couverture, b.refus);
    }
    return couvertureMin;
}
