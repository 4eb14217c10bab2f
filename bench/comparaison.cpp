// In simulation, the coverage of --comparer's interval over every gauge model.
#include "comparaison.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "batterie/batterie.h"
#include "commun.h"
#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

// One simulated run of duree seconds, read each second a little late.
std::vector<Releve> releverSimulation(JaugeSimulee& jauge, int duree, std::mt19937_64& generateur)
{
    // Each run starts between 60 % and 61 % of pleine and at a random point of the update period,
    // with a fresh seed drawn from the same shared generator.
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    jauge.depart = jauge.pleine * (0.60 + 0.01 * unite(generateur));
    jauge.phase = jauge.periode * unite(generateur);
    jauge.graine = generateur();
    std::vector<Releve> releves;
    for (int k = 0; k <= duree; ++k) {
        // Only the first and last readings fall on whole seconds, so the window spans exactly
        // duree; every reading between them comes late by up to gigueSimulee.
        releves.push_back(releveA(jauge, k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur)));
    }
    return releves;
}

// Pairs drawn for each model and length.
constexpr int tiragesDeComparaison = 300;

}  // namespace

double mesurerComparaison()
{
    std::printf(
        "\n--comparer in simulation: A at 15 W, B at 13.5 W, each model on both sides, %d pairs;\n"
        "coverage of the difference's interval, median half-width, share found significant\n",
        tiragesDeComparaison);
    std::printf("%-26s %8s %8s %8s %8s\n", "case", "cover%", "half W", "signif%", "refus");
    double pire = 100.0;
    // A fixed seed makes reruns print the same table. Every cell draws from this one generator in
    // turn, so adding or reordering a cell changes the draws of the cells after it.
    std::mt19937_64 generateur(20261213);
    char nom[64];
    for (const auto& [defaut, libelle] : modelesDeJauge) {
        for (const int duree : {120, 300}) {
            int couverts = 0;
            int significatives = 0;
            int resultats = 0;
            int refus = 0;
            std::vector<double> demiLargeurs;
            for (int tirage = 0; tirage < tiragesDeComparaison; ++tirage) {
                JaugeSimulee a = jaugeDuModele(defaut, 15.0, duree);
                JaugeSimulee b = jaugeDuModele(defaut, 13.5, duree);
                AnalyseJournal analyseA;
                AnalyseJournal analyseB;
                analyseA.mesure = evaluerMesure(releverSimulation(a, duree, generateur));
                analyseB.mesure = evaluerMesure(releverSimulation(b, duree, generateur));
                // Refused pairs are counted apart and left out of the coverage's denominator.
                if (peutComparer(analyseA, analyseB) != RefusComparaison::aucun) {
                    ++refus;
                    continue;
                }
                const Comparaison c = comparer(analyseA, "a", analyseB, "b");
                // The truth in the result's unit: charge turns into energy at the voltage it used.
                const auto vraie = [](const JaugeSimulee& jauge, const ResultatPrecis& r) {
                    // parSeconde is watts × 1e6 / 3600, so × 3600 / 1e6 gives watts back: 15 W
                    // gives 4166.7 per second, then 15. When the result carries a voltage, this
                    // multiplies by volts.
                    return parSecondeVraie(jauge, r.droite.debut, r.droite.fin) * 3600.0 / 1e6 *
                           (r.tension ? *r.tension / 1e6 : 1.0);
                };
                // B minus A, each over its own measured window; for steady drains this is near
                // 13.5 − 15 = −1.5.
                const double difference = vraie(b, c.b.mesure) - vraie(a, c.a.mesure);
                ++resultats;
                couverts += c.differenceMin <= difference && difference <= c.differenceMax ? 1 : 0;
                significatives += c.significative ? 1 : 0;
                demiLargeurs.push_back(c.demiLargeur);
            }
            // %.18s cuts the label to 18 characters so it fits the 26-wide column.
            std::snprintf(nom, sizeof nom, "%.18s %4d s", libelle, duree);
            const double couverture = pourcent(couverts, resultats);
            // A cell whose pairs were all refused gets NaN from pourcent and is kept out of the
            // worst.
            if (resultats > 0) {
                pire = std::min(pire, couverture);
            }
            std::printf("%-26s %8.1f %8.2f %8.1f %8d\n", nom, couverture, quantile(demiLargeurs, 0.5),
                        pourcent(significatives, resultats), refus);
        }
    }
    // pire starts at 100, so it stays 100 when no cell produced a result.
    std::printf("couverture_difference_min_pct %.1f\n", pire);
    return pire;
}
