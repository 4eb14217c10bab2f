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
    int eveilles = 0;              // drains awake measured
    int eveillesCouvertes = 0;     // whose interval holds the true drain awake
    std::vector<double> largeurs;  // half-widths, % of the energy asleep
};

// Whether the hole's interval holds the truth: the energy (or charge) in
// the measurement's unit, or with the percent alone, the percent per hour.
bool couverte(const JaugeSimulee& jauge, const MesurePrecise& mesure, const Veille& v)
{
    const double perdu = niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin);
    if (!mesure.resultat) {
        const double vrai = 100.0 * perdu / jauge.pleine * 3600.0 / (v.fin - v.debut);
        return v.pourcentParHeureMin <= vrai && vrai <= v.pourcentParHeureMax;
    }
    // The truth in the measurement's unit: charge at its one voltage.
    const ResultatPrecis& r = *mesure.resultat;
    const double volts = jauge.unite == Unite::charge && r.tension ? *r.tension / 1e6 : 1.0;
    const double vraie = perdu / 1e6 * volts;
    return v.consommeMin <= vraie && vraie <= v.consommeMax;
}

// Whether the drain awake, measured with the hole squeezed out, holds the
// true mean drain over the window awake: W (or A), or % per hour.
bool eveilCouvert(const JaugeSimulee& jauge, const MesurePrecise& mesure, const Veille& v)
{
    const Droite& d = mesure.resultat ? mesure.resultat->droite : mesure.pourcentage->droite;
    const double perdu =
        niveauVrai(jauge, d.debut) - niveauVrai(jauge, d.fin) - (niveauVrai(jauge, v.debut) - niveauVrai(jauge, v.fin));
    const double heures = (d.fin - d.debut - (v.fin - v.debut)) / 3600.0;
    if (!mesure.resultat) {
        const double vrai = 100.0 * perdu / jauge.pleine / heures;
        return mesure.pourcentage->parHeureMin <= vrai && vrai <= mesure.pourcentage->parHeureMax;
    }
    const ResultatPrecis& r = *mesure.resultat;
    const double volts = jauge.unite == Unite::charge && r.tension ? *r.tension / 1e6 : 1.0;
    const double vrai = perdu / 1e6 * volts / heures;
    return r.puissanceMin <= vrai && vrai <= r.puissanceMax;
}

// Awake, asleep, awake again: seconds, and the drain asleep as a share of the drain awake.
struct Sommeil {
    double avant = 0.0;
    double duree = 0.0;
    double apres = 0.0;
    double facteur = 0.0;
};

// A sleep of 5 to 20 min in an hour's log, at 2 to 10 % of the drain.
Sommeil dansUneHeure(std::mt19937_64& generateur)
{
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    const double debut = 900.0 + 900.0 * unite(generateur);
    const double duree = 300.0 + 900.0 * unite(generateur);
    return Sommeil{debut, duree, dureeJournal - debut - duree, 0.02 + 0.08 * unite(generateur)};
}

// A night of 2 to 10 h between 5 and 10 min awake, at 1 to 5 % of the
// drain: what --veille sees of a closed lid.
Sommeil uneNuit(std::mt19937_64& generateur)
{
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    return Sommeil{300.0 + 300.0 * unite(generateur), 7200.0 + 28800.0 * unite(generateur),
                   300.0 + 300.0 * unite(generateur), 0.01 + 0.04 * unite(generateur)};
}

Bilan simulerVeilles(Defaut defaut, bool pourcentageSeul, Sommeil (*tirer)(std::mt19937_64&), std::uint64_t graine)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    Bilan bilan;
    std::vector<Releve> releves;
    for (int journal = 0; journal < journauxParModele; ++journal) {
        const Sommeil sommeil = tirer(generateur);
        const double debut = sommeil.avant;
        const double fin = debut + sommeil.duree;
        const int duree = static_cast<int>(fin + sommeil.apres);
        JaugeSimulee jauge = jaugeDuModele(defaut, 15.0, duree);
        jauge.sansCompteurs = pourcentageSeul;
        jauge.pleineSansCompteur = pourcentageSeul;
        jauge.depart = jauge.pleine * (0.80 + 0.01 * unite(generateur));
        jauge.phase = jauge.periode * unite(generateur);
        jauge.graine = generateur();
        // The sleep as a drain of its own between two instants: the
        // models whose drain changes keep their gauge, not their shape.
        jauge.regimes = {{debut, sommeil.facteur}, {fin, 1.0}};
        releves.clear();
        for (int k = 0; k <= duree; ++k) {
            if (k > debut + 1 && k < fin - 1) {
                k = static_cast<int>(fin - 1);  // asleep: no reading
                continue;
            }
            const double t = k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur);
            if (t > debut && t < fin) {
                continue;
            }
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        if (!mesure.resultat && !pourcentageSeul) {
            ++bilan.refus;
            continue;
        }
        // With the percent alone, as --veille measures them: even where
        // too few changes awake tell the drain there.
        const std::vector<Veille>& veilles = veillesDe(mesure);
        if (veilles.size() != 1) {
            ++bilan.manquees;
            continue;
        }
        const Veille& v = veilles.front();
        ++bilan.veilles;
        bilan.couvertes += couverte(jauge, mesure, v) ? 1 : 0;
        if (mesure.resultat || mesure.pourcentage) {
            ++bilan.eveilles;
            bilan.eveillesCouvertes += eveilCouvert(jauge, mesure, v) ? 1 : 0;
        }
        // With the percent alone a sleep may show no fall at all: the width is then the bound's own.
        bilan.largeurs.push_back(mesure.resultat ? v.incertitude : v.pourcentParHeureMax - v.pourcentParHeure);
    }
    return bilan;
}

}  // namespace

double mesurerVeilles()
{
    std::printf(
        "\nin simulation, over %d logs per model at 15 W awake: a sleep of 5 to 20 min in an hour's log at 2 to\n"
        "10 %% of that drain, and a night of 2 to 10 h between 5 and 10 min awake, at 1 to 5 %%; each with the\n"
        "counters, and read as a battery that gives its percent alone. Holes found, the share whose interval\n"
        "holds the truth (the energy used asleep, or the percent lost per hour), and the median half-width\n"
        "(in %% of it, or with the percent alone the upper half in points of percent per hour); then the\n"
        "drains awake measured around the hole, and the share whose interval holds the true one\n",
        journauxParModele);
    double couvertureMin = 100.0;
    std::uint64_t graine = 20280101;
    const struct {
        const char* titre;
        bool pourcentageSeul;
        Sommeil (*tirer)(std::mt19937_64&);
    } tableaux[] = {{"model, sleep in an hour", false, dansUneHeure},
                    {"model, percent alone", true, dansUneHeure},
                    {"model, a night", false, uneNuit},
                    {"model, a night, percent", true, uneNuit}};
    for (const auto& tableau : tableaux) {
        std::printf("%-28s %7s %8s %8s %7s %6s %7s %7s\n", tableau.titre, "holes", "cover%", "width", "missed", "refus",
                    "awake", "cover%");
        for (const auto& [defaut, nom] : modelesDeJauge) {
            // Its percent is that of two batteries, one empty: another gauge's drain.
            if (tableau.pourcentageSeul && defaut == Defaut::deuxBatteries) {
                continue;
            }
            const Bilan b = simulerVeilles(defaut, tableau.pourcentageSeul, tableau.tirer, graine++);
            const double couverture = pourcent(b.couvertes, b.veilles);
            const double couvertureEveil = pourcent(b.eveillesCouvertes, b.eveilles);
            couvertureMin = std::min(couvertureMin, couverture);
            if (b.eveilles >= 20) {
                couvertureMin = std::min(couvertureMin, couvertureEveil);
            }
            std::printf("%-28s %7d %8.1f %8.1f %7d %6d %7d %7.1f\n", nom, b.veilles, couverture,
                        quantile(b.largeurs, 0.5), b.manquees, b.refus, b.eveilles, couvertureEveil);
        }
    }
    return couvertureMin;
}
