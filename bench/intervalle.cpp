// In simulation, the stated interval's coverage and the stopping rule's
// time, over ideal gauges and every model of a real gauge's fault.
#include "intervalle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "commun.h"
#include "limite.h"
#include "mesure/precis.h"
#include "simulation.h"

namespace {

// The truth is the full battery's life at the true mean drain over the
// window measured: a drain that changes has no other.
bool couvre(const ResultatPrecis& r, const JaugeSimulee& jauge)
{
    const double vraie = autonomieVraieEntre(jauge, r.droite.debut, r.droite.fin);
    return r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax;
}

// How the program's sampler reads the gauge: once a second, directly, or
// through the ACPI driver's cache, which answers from its last read for 1 s:
// a reading that comes a hair early by the driver's clock gets the one of a
// second ago.
enum class Lecture { uneParSeconde, cacheAcpi };

struct Lecteur {
    Lecture lecture = Lecture::uneParSeconde;
    double rafraichie = -1e9;  // s, the driver's last read (cacheAcpi)
};

// Second k's reading, as the sampler takes it.
void lireSeconde(const JaugeSimulee& jauge, int k, int duree, Lecteur& lecteur, std::mt19937_64& generateur,
                 std::vector<Releve>& releves)
{
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    const double t = k == 0 || k == duree ? k : k + gigueSimulee * unite(generateur);
    switch (lecteur.lecture) {
        case Lecture::uneParSeconde:
            releves.push_back(releveA(jauge, t));
            break;
        case Lecture::cacheAcpi: {
            // QUIRK: the ACPI battery driver answers from its cache within cache_time (1 s) of its last read
            constexpr double cache = 1.0;  // s, cache_time's default
            if (t - lecteur.rafraichie >= cache) {
                lecteur.rafraichie = t;
            }
            Releve releve = releveA(jauge, lecteur.rafraichie);
            releve.instant = t;
            releves.push_back(releve);
            break;
        }
    }
}

Couverture simulerIntervalle(JaugeSimulee jauge, int duree, std::uint64_t graine, int tirages,
                             Lecture lecture = Lecture::uneParSeconde)
{
    std::mt19937_64 generateur(graine);
    std::uniform_real_distribution<double> unite(0.0, 1.0);
    const double periode = jauge.periode;
    Couverture c;
    c.duree = duree;
    std::vector<Releve> releves;
    for (int tirage = 0; tirage < tirages; ++tirage) {
        jauge.depart = jauge.pleine * (0.60 + 0.01 * unite(generateur));
        jauge.phase = periode * unite(generateur);
        jauge.graine = generateur();
        if (tirage < tiragesLimite) {
            c.limites.push_back(limiteDInformation(jauge, duree));
        }
        releves.clear();
        bool arrete = false;
        Lecteur lecteur{lecture, -1e9};
        for (int k = 0; k <= duree; ++k) {
            lireSeconde(jauge, k, duree, lecteur, generateur, releves);
            // The stopping rule runs as each second's reading comes.
            const double t = releves.back().instant;
            if (tirage < tiragesDArret && !arrete && k < duree) {
                const MesurePrecise enCours = evaluerMesure(releves);
                if (precisionAtteinte(enCours, t, precisionDArret)) {
                    arrete = true;
                    ++c.arretes;
                    c.arrets.push_back(t);
                    c.arretesCouverts += couvre(*enCours.resultat, jauge) ? 1 : 0;
                }
            }
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        if (!mesure.resultat) {
            ++c.refus;
            continue;
        }
        ++c.resultats;
        c.couverts += couvre(*mesure.resultat, jauge) ? 1 : 0;
        c.demiLargeurs.push_back(mesure.resultat->incertitude);
    }
    return c;
}

void afficherCouverture(const char* nom, const Couverture& c, int tirages, ResumeIntervalle& resume)
{
    const double couverture = pourcent(c.couverts, c.resultats);
    if (c.resultats > 0) {
        resume.couvertureMin = std::min(resume.couvertureMin, couverture);
    }
    // Runs that stop once sure enough are as honest, or the figure says not.
    if (c.arretes >= 20) {
        resume.couvertureMin = std::min(resume.couvertureMin, pourcent(c.arretesCouverts, c.arretes));
    }
    std::printf("%-26s %8.1f %7.1f %6d   %7.0f %7.0f %6d/%-4d %8.1f %7s %6s\n", nom, couverture,
                quantile(c.demiLargeurs, 0.5), c.refus, quantile(c.arrets, 0.5), quantile(c.arrets, 0.95), c.arretes,
                std::min(tirages, tiragesDArret), pourcent(c.arretesCouverts, c.arretes),
                enSecondes(quantile(c.limites, 0.5), "%.0f").c_str(), texteRapport(c).c_str());
}

void retenirCaseIdeale(const char* nom, const Couverture& c, ResumeIntervalle& resume)
{
    resume.casIdeaux.push_back({nom, quantile(c.limites, 0.5), quantile(c.arrets, 0.5), quantile(c.arrets, 0.95),
                                rapportALaLimite(c), texteRapport(c)});
}

// A gauge of ideal steps at watts, updated every miseAJour seconds.
JaugeSimulee jaugeIdeale(double watts, double miseAJour, double pas)
{
    JaugeSimulee jauge;
    jauge.pleine = pleineSimulee;
    jauge.parSeconde = watts * 1e6 / 3600.0;
    jauge.pas = pas;
    jauge.periode = miseAJour;
    jauge.tension = tensionSimulee;
    return jauge;
}

// The cells where the rule's stop is set against the information limit.
struct CelluleIdeale {
    const char* nom;
    JaugeSimulee jauge;
};

std::vector<CelluleIdeale> cellulesIdeales()
{
    // Counters that step by a whole percent of full, updated every second,
    // at a power that crosses a step every 40 s.
    JaugeSimulee pourcent = jaugeDuModele(Defaut::pourcentage, 45.0, 300);
    pourcent.periode = 1.0;
    return {{" 15 W   1 s  300 s", jaugeIdeale(15.0, 1.0, pasJauge)},
            {" 15 W   8 s  300 s", jaugeIdeale(15.0, 8.0, pasJauge)},
            {" 40 W   8 s  300 s", jaugeIdeale(40.0, 8.0, pasJauge)},
            {" 45 W   1 s  300 s, 1 %", pourcent}};
}

// Every gauge model, and gauges whose clock beats against the sampler's.
void simulerLesModeles(std::uint64_t& graine, ResumeIntervalle& resume)
{
    char nom[64];
    std::printf("gauge models, 15 W, updates every 8 s:\n");
    for (const auto& [defaut, libelle] : modelesDeJauge) {
        for (const int duree : {120, 300}) {
            const JaugeSimulee jauge = jaugeDuModele(defaut, 15.0, duree);
            const Couverture c = simulerIntervalle(jauge, duree, graine++, tiragesParCase);
            std::snprintf(nom, sizeof nom, "%.18s %4d s", libelle, duree);
            afficherCouverture(nom, c, tiragesParCase, resume);
        }
    }
    // A short test on a gauge published late: its own seeds, so that the
    // cells after it draw what they always drew.
    std::uint64_t graineCourte = 20261218;
    for (const int duree : {20, 60}) {
        const JaugeSimulee jauge = jaugeDuModele(Defaut::publicationTardive, 15.0, duree);
        const Couverture c = simulerIntervalle(jauge, duree, graineCourte++, tiragesParCase);
        std::snprintf(nom, sizeof nom, "%.18s %4d s", "published late, 1 s", duree);
        afficherCouverture(nom, c, tiragesParCase, resume);
    }
    // A short test under a noisy voltage, updated every 2 s: the one model
    // whose noise is drawn afresh at each reading, at its shortest.
    for (const int duree : {20, 60}) {
        JaugeSimulee jauge = jaugeDuModele(Defaut::tensionBruitee, 30.0, duree);
        jauge.periode = 2.0;
        const Couverture c = simulerIntervalle(jauge, duree, graineCourte++, tiragesParCase);
        std::snprintf(nom, sizeof nom, "%.18s %4d s", "noisy V, 30 W, 2 s", duree);
        afficherCouverture(nom, c, tiragesParCase, resume);
    }
    // A firmware's clock is never the sampler's: updates that beat against
    // the readings, with fine steps and with 10 mWh ones.
    std::printf("gauges off the sampler's second, 15 W:\n");
    for (const double miseAJour : {1.02, 2.03, 8.1}) {
        for (const double pas : {100.0, pasJauge}) {
            for (const int duree : {120, 300}) {
                const Couverture c =
                    simulerIntervalle(jaugeIdeale(15.0, miseAJour, pas), duree, graine++, tiragesParCase);
                std::snprintf(nom, sizeof nom, "%4.2f s, %4.1f mWh %4d s", miseAJour, pas / 1000, duree);
                afficherCouverture(nom, c, tiragesParCase, resume);
            }
        }
    }
}

}  // namespace

ResumeIntervalle mesurerIntervalle()
{
    std::printf(
        "\nthe stated 95 %% interval in simulation: coverage (share of results whose interval holds the true\n"
        "life), median half-width, refusals over %d runs; with --precision %.0f and the program's own\n"
        "stopping rule (over %d runs): median and p95 time to stop, runs stopped, coverage among them;\n"
        "limit: the median time (over %d runs) at which the gauge's updates, their instants known, bound\n"
        "the drain within %.0f %% for certain (-: never within the run, or no steady drain fits what the\n"
        "gauge showed); ratio: stop50 / limit, >x when no run stopped (x: the run's length / limit)\n",
        tiragesParCase, precisionDArret, tiragesDArret, tiragesLimite, precisionDArret);
    std::printf("%-26s %8s %7s %6s   %7s %7s %11s %8s %7s %6s\n", "case", "cover%", "half%", "refus", "stop50",
                "stop95", "stopped", "cover%", "limit", "ratio");
    ResumeIntervalle resume;
    std::uint64_t graine = 20261212;
    char nom[64];
    for (const double watts : {5.0, 15.0, 40.0}) {
        for (const double miseAJour : {1.0, 8.0, 15.0, 30.0}) {
            for (const int duree : {60, 120, 300}) {
                const Couverture c =
                    simulerIntervalle(jaugeIdeale(watts, miseAJour, pasJauge), duree, graine++, tiragesParCase);
                std::snprintf(nom, sizeof nom, "%3.0f W %3.0f s %4d s", watts, miseAJour, duree);
                afficherCouverture(nom, c, tiragesParCase, resume);
                if (watts == 15.0 && miseAJour == 8.0 && duree == 300) {
                    resume.arretP50 = quantile(c.arrets, 0.5);
                }
            }
        }
    }
    // Their own seeds, so that the cells after them draw what they always drew.
    std::uint64_t graineIdeale = 20261215;
    for (const CelluleIdeale& cellule : cellulesIdeales()) {
        const Couverture c = simulerIntervalle(cellule.jauge, 300, graineIdeale++, tiragesParCase);
        afficherCouverture(cellule.nom, c, tiragesParCase, resume);
        retenirCaseIdeale(cellule.nom, c, resume);
    }
    simulerLesModeles(graine, resume);
    std::printf("through the ACPI driver's cache of 1 s, 15 W:\n");
    for (const double miseAJour : {1.0, 8.0}) {
        for (const int duree : {120, 300}) {
            const Couverture c = simulerIntervalle(jaugeIdeale(15.0, miseAJour, pasJauge), duree, graine++,
                                                   tiragesParCase, Lecture::cacheAcpi);
            std::snprintf(nom, sizeof nom, "%3.0f s, 10 mWh %4d s", miseAJour, duree);
            afficherCouverture(nom, c, tiragesParCase, resume);
        }
    }
    afficherLimite(resume);
    return resume;
}
