// In simulation, the error of the precise estimate, of its plain fits and
// of the original whole-percent one against the true battery life.
#include "precision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commun.h"
#include "mesure/estimation.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

// One cell of the table. simulerCas turns watts into the gauge's drain in µWh/s, so 15 W gives
// 15e6 / 3600 ≈ 4167 µWh/s.
struct Cas {
    double watts;
    double miseAJour;  // s between the gauge's updates
    int duree;         // s
};

// |error| in percent of each estimator over the runs of one case; a run
// with no precise result counts in sansResultat.
struct Erreurs {
    std::vector<double> extremites;
    std::vector<double> moindresCarres;
    std::vector<double> pipeline;
    std::vector<double> original;
    int sansResultat = 0;
};

// Each case owns its seed, so the same call always draws the same runs. A run takes one reading a
// second over duree and hands the same readings to all four estimators.
Erreurs simulerCas(const Cas& cas, std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    JaugeSimulee jauge;
    jauge.pleine = pleineSimulee;
    jauge.parSeconde = cas.watts * 1e6 / 3600.0;  // µWh/s
    jauge.pas = pasJauge;
    jauge.periode = cas.miseAJour;
    jauge.tension = tensionSimulee;
    // The true life in minutes from full: 50e6 µWh at 15 W is 50e6 / 4166.7 = 12000 s, which is
    // 200 min.
    const double vraie = pleineSimulee / jauge.parSeconde / 60.0;
    // Relative error in percent, so an estimate of 210 min against 200 gives 5.
    const auto ecart = [vraie](double estimation) { return 100.0 * std::abs(estimation - vraie) / vraie; };
    Erreurs erreurs;
    std::vector<Point> points;
    std::vector<Releve> releves;
    for (int tirage = 0; tirage < tiragesParCase; ++tirage) {
        // Anywhere within the 60 % point, and a gauge updating at a random phase.
        jauge.depart = pleineSimulee * (0.60 + 0.01 * unite(generateur));
        jauge.phase = cas.miseAJour * unite(generateur);
        points.clear();
        releves.clear();
        // The loop is inclusive of duree, so a 120 s test yields 121 readings.
        for (int k = 0; k <= cas.duree; ++k) {
            // The first reading as the load begins, the last exactly at its end.
            const double t = k == 0 || k == cas.duree ? k : k + gigueSimulee * unite(generateur);
            releves.push_back(releveA(jauge, t));
            points.push_back(Point{t, releves.back().energie->maintenant});
        }
        const auto extremites = penteExtremites(points);
        const auto moindresCarres = penteMoindresCarres(points);
        const auto mesure = evaluerMesure(releves);
        // A run counts once in sansResultat even when several estimators fail, and the estimators
        // that did succeed still add their errors.
        if (!extremites || !moindresCarres || !mesure.resultat) {
            ++erreurs.sansResultat;
        }
        // A slope of zero or below yields no life and adds no error. Such a run does not count in
        // sansResultat when the slope itself exists.
        if (extremites && extremites->parSeconde > 0) {
            erreurs.extremites.push_back(ecart(pleineSimulee / extremites->parSeconde / 60.0));
        }
        if (moindresCarres && moindresCarres->parSeconde > 0) {
            erreurs.moindresCarres.push_back(ecart(pleineSimulee / moindresCarres->parSeconde / 60.0));
        }
        if (mesure.resultat) {
            erreurs.pipeline.push_back(ecart(mesure.resultat->autonomiePleine));
        }
        // Whole percent points lost from the first reading to the last. By the footnote printed at
        // the end, a loss of 1 over 120 s gives 100 / 2 × 2 = 100 min.
        const int perte = *releves.front().pourcentage - *releves.back().pourcentage;
        if (const auto estimation = calculerEstimation(perte + 1, cas.duree)) {
            erreurs.original.push_back(ecart(static_cast<double>(*estimation)));
        }
    }
    return erreurs;
}

// Median, p95 and max, each 5 characters wide with single spaces between them, so the 17
// characters match the %-17s headers. The dashes keep that width when no run gave a value.
std::string colonnes(const std::vector<double>& valeurs)
{
    if (valeurs.empty()) {
        return "    -     -     -";
    }
    char texte[48];
    std::snprintf(texte, sizeof texte, "%5.1f %5.1f %5.1f", quantile(valeurs, 0.5), quantile(valeurs, 0.95),
                  *std::max_element(valeurs.begin(), valeurs.end()));
    return texte;
}

}  // namespace

// Runs 3 × 4 × 3 = 36 cases with consecutive seeds from a fixed start, so a rerun prints the same
// table.
Precision mesurerPrecision()
{
    std::printf("\naccuracy in simulation: |estimate - true full-battery life| in %%, p50 p95 max over %d runs\n",
                tiragesParCase);
    std::printf("(50 Wh at 60 %%, gauge step 10 mWh at a random phase, a reading each second %.0f ms late at most)\n",
                gigueSimulee * 1000);
    std::printf("%5s %6s %5s  %-17s  %-17s  %-17s  %-17s %6s\n", "W", "update", "test", "ends", "least squares",
                "evaluerMesure", "whole percent", "no est");
    // The NaN pair is overwritten by the 15 W, 8 s, 120 s case, which the loops always reach.
    Precision resume{std::nan(""), std::nan("")};
    std::uint64_t graine = 20261211;
    for (const double watts : {5.0, 15.0, 40.0}) {
        for (const double miseAJour : {1.0, 8.0, 15.0, 30.0}) {
            for (const int duree : {60, 120, 300}) {
                const Cas cas{watts, miseAJour, duree};
                const Erreurs e = simulerCas(cas, graine++);
                std::printf("%5.0f %5.0fs %4ds  %s  %s  %s  %s %6d\n", watts, miseAJour, duree,
                            colonnes(e.extremites).c_str(), colonnes(e.moindresCarres).c_str(),
                            colonnes(e.pipeline).c_str(), colonnes(e.original).c_str(), e.sansResultat);
                // Exact comparison holds because these values come from the same literals that the
                // loops iterate over.
                if (watts == 15.0 && miseAJour == 8.0 && duree == 120) {
                    resume = {quantile(e.pipeline, 0.95), quantile(e.original, 0.95)};
                }
            }
        }
    }
    std::printf(
        "(whole percent: the original estimate, 100 / (loss + 1) x duration / 60 in whole numbers;\n"
        " no est: runs where a precise estimator found fewer than two gauge changes)\n");
    return resume;
}
