/*
 * Runs the wear analysis over a fixed number of simulated histories per model and prints one row
 * per model: how often a trend was found, how often its interval held the true yearly loss, the
 * median half-width and median error, and the mean jumps found against those simulated. The return
 * value is the lowest coverage among models that produced at least one trend, or 100 when none
 * did.
 */
#include "usure.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mesure/usure.h"
#include "support/historique_simule.h"

namespace {

constexpr int historiques = 1000;  // per model: a 95 % coverage within about 1.4 points

// Nearest-lower rank, with no interpolation: the index is q × (n − 1) truncated, so 5 values at q
// 0.5 give index 2, and at 0.95 give index 3. The vector is taken by value, so sorting leaves the
// caller's copy as it was. An empty list gives 0, which then shows as 0 in the table.
double quantile(std::vector<double> valeurs, double q)
{
    if (valeurs.empty()) {
        return 0.0;
    }
    std::sort(valeurs.begin(), valeurs.end());
    return valeurs[static_cast<std::size_t>(q * static_cast<double>(valeurs.size() - 1))];
}

}  // namespace

double mesurerUsure()
{
    std::printf("\nwear trend over simulated histories (%d per model): the 95 %% interval on the loss a year\n",
                historiques);
    std::printf("%-12s %8s %8s %10s %10s %8s\n", "model", "trend%", "cover%", "half p50", "|err| p50", "jumps");
    double pire = 100.0;
    const std::vector<ModeleHistorique> modeles = modelesHistorique();
    for (std::size_t numero = 0; numero < modeles.size(); ++numero) {
        const ModeleHistorique& modele = modeles[numero];
        int tendances = 0;
        int couverts = 0;
        std::vector<double> demiLargeurs;
        std::vector<double> erreurs;
        double sautsTrouves = 0.0;
        double sautsFaits = 0.0;
        for (int i = 0; i < historiques; ++i) {
            // Seeds of its own per model: two models that differ by their
            // true wear alone would otherwise err alike.
            const HistoriqueSimule h =
                simulerHistorique(modele, 0x5eed0000ULL + numero * 1'000'000ULL + static_cast<unsigned>(i));
            const std::vector<UsureBatterie> usures = analyserUsure(h.mesures);
            // A history counts only when the analysis returns exactly one battery and that battery
            // has a trend. Any other history drops out of every column, which lowers trend% alone.
            if (usures.size() != 1 || !usures.front().tendance) {
                continue;
            }
            const UsureBatterie& u = usures.front();
            ++tendances;
            // Both bounds are inclusive, so a true loss equal to perteMin or perteMax counts as
            // covered.
            couverts += u.perteMin <= h.perteVraie && h.perteVraie <= u.perteMax ? 1 : 0;
            demiLargeurs.push_back((u.perteMax - u.perteMin) / 2.0);
            erreurs.push_back(std::abs(u.perte - h.perteVraie));
            sautsTrouves += static_cast<double>(u.sauts);
            sautsFaits += static_cast<double>(h.sauts);
        }
        // Coverage is over the histories with a trend, not over all of them. A model with no trend
        // at all shows 0 but is kept out of the worst value.
        const double couverture = tendances > 0 ? 100.0 * couverts / tendances : 0.0;
        if (tendances > 0) {
            pire = std::min(pire, couverture);
        }
        std::printf("%-12s %8.1f %8.1f %10.2f %10.2f %4.1f/%-4.1f\n", modele.nom, 100.0 * tendances / historiques,
                    couverture, quantile(demiLargeurs, 0.5), quantile(erreurs, 0.5),
                    tendances > 0 ? sautsTrouves / tendances : 0.0, tendances > 0 ? sautsFaits / tendances : 0.0);
    }
    return pire;
}
