#include "limite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "commun.h"

// How soon the gauge itself allows --precision for certain: someone who knew
// each instant u_k it updates at, and the counter c_k it shows from then,
// would know only that S c_k <= E0 - P u_k < S (c_k + 1). The slopes P of
// the lines through every band so far span [pMin, pMax], the narrowest
// certain interval; eliminating E0 leaves one bound per pair of updates, so
// the pairs give it exactly. Readings taken each second know less.
namespace {

// The gauge's step as the model rounds to it.
double pasDuModele(const JaugeSimulee& jauge)
{
    return jauge.defaut == Defaut::pourcentage ? jauge.pleine / 100.0 : jauge.pas;
}

// The instants of the gauge's updates, from the one whose counter the first
// reading shows to the end of the run.
std::vector<double> instantsDeMiseAJour(const JaugeSimulee& jauge, int duree)
{
    const double premiere = jauge.phase + jauge.periode * std::floor(-jauge.phase / jauge.periode);
    std::vector<double> instants{premiere};
    if (jauge.defaut != Defaut::irreguliere) {
        for (int k = 1; premiere + k * jauge.periode <= duree; ++k) {
            instants.push_back(premiere + k * jauge.periode);
        }
        return instants;
    }
    // Drawn at random 3 to 25 s apart from phase on: found where the counter
    // changes, which at 15 W on 10 mWh steps it does at every update. A
    // scan finer than the shortest gap, then halving to the instant.
    constexpr double balayage = 0.5;  // s
    for (double a = premiere; a < duree;) {
        const double b = std::min(a + balayage, static_cast<double>(duree));
        const double avant = compteurA(jauge, a);
        if (compteurA(jauge, b) != avant) {
            double bas = a;
            double haut = b;
            for (int i = 0; i < 60 && haut - bas > 1e-9; ++i) {
                const double milieu = (bas + haut) / 2;
                (compteurA(jauge, milieu) == avant ? bas : haut) = milieu;
            }
            instants.push_back(haut);
            a = haut;
        } else {
            a = b;
        }
    }
    return instants;
}

}  // namespace

double limiteDInformation(const JaugeSimulee& jauge, int duree)
{
    const double pas = pasDuModele(jauge);
    const double voulue = precisionDArret / 100.0 * jauge.parSeconde;
    const double tolerance = 1e-9 * jauge.parSeconde;  // rounding of the model's own sums
    // Read a hair after each update: at the instant itself, rounding may
    // still show the one before.
    constexpr double apres = 1e-6;  // s
    const std::vector<double> instants = instantsDeMiseAJour(jauge, duree);
    std::vector<double> compteurs;
    compteurs.reserve(instants.size());
    double pMin = -sansLimite;
    double pMax = sansLimite;
    double limite = sansLimite;
    for (std::size_t j = 0; j < instants.size(); ++j) {
        const double c = compteurA(jauge, instants[j] + apres);
        for (std::size_t i = 0; i < j; ++i) {
            const double ecart = instants[j] - instants[i];
            pMax = std::min(pMax, (compteurs[i] + pas - c) / ecart);
            pMin = std::max(pMin, (compteurs[i] - c - pas) / ecart);
        }
        compteurs.push_back(c);
        if (pMin > pMax + tolerance) {
            return sansLimite;
        }
        if (limite == sansLimite && (pMax - pMin) / 2 <= voulue) {
            limite = std::max(instants[j], 0.0);
        }
    }
    return limite;
}

double rapportALaLimite(const Couverture& c)
{
    const double limite = quantile(c.limites, 0.5);
    if (!std::isfinite(limite) || limite <= 0) {
        return std::nan("");
    }
    return c.arrets.empty() ? sansLimite : quantile(c.arrets, 0.5) / limite;
}

std::string texteRapport(const Couverture& c)
{
    const double rapport = rapportALaLimite(c);
    char texte[32] = "-";
    if (std::isinf(rapport)) {
        std::snprintf(texte, sizeof texte, ">%.2f", c.duree / quantile(c.limites, 0.5));
    } else if (!std::isnan(rapport)) {
        std::snprintf(texte, sizeof texte, "%.2f", rapport);
    }
    return texte;
}

double pireRapport(const ResumeIntervalle& resume)
{
    double pire = resume.casIdeaux.empty() ? std::nan("") : 0.0;
    for (const CaseIdeale& cas : resume.casIdeaux) {
        if (std::isnan(cas.rapport)) {
            return cas.rapport;
        }
        pire = std::max(pire, cas.rapport);
    }
    return pire;
}

std::string enSecondes(double valeur, const char* format)
{
    if (!std::isfinite(valeur)) {
        return "-";
    }
    char texte[32];
    std::snprintf(texte, sizeof texte, format, valeur);
    return texte;
}

void afficherLimite(const ResumeIntervalle& resume)
{
    std::printf("\ninformation limit, --precision %.0f (median s): cell, limit, ours p50, ours p95, ratio\n",
                precisionDArret);
    std::printf("  %-26s %7s %7s %7s %6s\n", "cell", "limit", "p50", "p95", "ratio");
    for (const CaseIdeale& cas : resume.casIdeaux) {
        std::printf("  %-26s %7s %7s %7s %6s\n", cas.nom.c_str(), enSecondes(cas.limite, "%.0f").c_str(),
                    enSecondes(cas.arretP50, "%.0f").c_str(), enSecondes(cas.arretP95, "%.0f").c_str(),
                    cas.texte.c_str());
    }
    std::printf("  worst ratio %.2f\n", pireRapport(resume));
}
