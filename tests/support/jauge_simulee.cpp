#include "jauge_simulee.h"

#include <cmath>

namespace {

// A number in [0, 1) drawn from the seed and an index, the same every time:
// runs are reproducible, and a fault needs no state.
double tirage(std::uint64_t graine, std::uint64_t indice)
{
    std::uint64_t x = graine * 0x9E3779B97F4A7C15ULL + indice + 0x632BE59BD9B4E019ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

// The instant of the gauge's last update at or before t.
double derniereMiseAJour(const JaugeSimulee& jauge, double t)
{
    if (jauge.defaut != Defaut::irreguliere || t < jauge.phase) {
        return jauge.phase + jauge.periode * std::floor((t - jauge.phase) / jauge.periode);
    }
    // 3 to 25 s apart, drawn one after the other.
    double miseAJour = jauge.phase;
    for (std::uint64_t k = 0;; ++k) {
        const double suivante = miseAJour + 3.0 + 22.0 * tirage(jauge.graine, k);
        if (suivante > t) {
            return miseAJour;
        }
        miseAJour = suivante;
    }
}

constexpr double recalibrageA = 30.0;  // s, the one upward recalibration
constexpr double pasDeRecalibrage = 3.0;
constexpr double bruitDeTension = 15e3;   // µV, either way
constexpr double periodeDEchec = 17.0;    // s between two failed reads
constexpr double baisseDeTension = 0.05;  // of the voltage, over baisseEn
constexpr double baisseEn = 120.0;        // s
constexpr double secondeBatterie = 20e6;  // µ-units, the empty one's full capacity
constexpr double recalibrageBasA = 50.0;  // s
constexpr double recalibrageBas = 0.005;  // of full
constexpr double regimeApres = 8.0 / 15.0;
constexpr double turbo = 1.5;
constexpr double bride = 0.75;
constexpr double sondage = 1.0;          // s between the controller's polls
constexpr double phaseDeSondage = 0.37;  // s, its first
constexpr double demiAlternance = 61.0;  // s at each drain
constexpr double alternanceBasse = 0.7;
constexpr double alternanceHaute = 1.3;
constexpr double sommeil = 1.0;               // s the publishing thread sleeps after each publication
constexpr double retardDePublication = 0.12;  // s at most that a busy machine adds to each

// The instant of the publishing thread's last publication at or before t:
// each comes a second and a varying delay after the one before, so that
// they fall later and later behind a regular clock.
double dernierePublication(const JaugeSimulee& jauge, double t)
{
    double publication = jauge.phase / 2;  // the thread starts before the gauge's first update
    for (std::uint64_t k = 0;; ++k) {
        const double suivante = publication + sommeil + retardDePublication * tirage(jauge.graine, k);
        if (suivante > t) {
            return publication;
        }
        publication = suivante;
    }
}

}  // namespace

Affichage afficherA(const JaugeSimulee& jauge, double t)
{
    Affichage affichage;
    affichage.pleine = jauge.pleine;
    affichage.tension = jauge.tension;
    const double pas = jauge.defaut == Defaut::pourcentage ? jauge.pleine / 100.0 : jauge.pas;
    // Behind a controller, the counter shown is what the gauge showed at its last poll.
    double vu = jauge.defaut == Defaut::controleur && t >= phaseDeSondage
                    ? phaseDeSondage + sondage * std::floor((t - phaseDeSondage) / sondage)
                    : t;
    // Published by a thread: what it last wrote, the gauge as it stood then.
    if (jauge.defaut == Defaut::publicationTardive && t >= jauge.phase / 2) {
        vu = dernierePublication(jauge, t);
    }
    const double miseAJour = derniereMiseAJour(jauge, vu);
    affichage.compteur = std::floor(niveauVrai(jauge, miseAJour) / pas) * pas;
    switch (jauge.defaut) {
        case Defaut::recalibrage:
            if (miseAJour >= recalibrageA) {
                affichage.compteur += pasDeRecalibrage * pas;
            }
            break;
        case Defaut::tensionBruitee: {
            // The driver's energy is its charge times the voltage of the moment.
            const auto lecture = static_cast<std::uint64_t>(std::llround(t * 1000.0));
            const double ecart = bruitDeTension * (2.0 * tirage(jauge.graine, lecture) - 1.0);
            affichage.tension = jauge.tension + ecart;
            affichage.compteur *= affichage.tension / jauge.tension;
            break;
        }
        case Defaut::lectureRatee: {
            const double decalage = periodeDEchec * tirage(jauge.graine, 0);
            affichage.lisible = std::fmod(t + decalage, periodeDEchec) >= 1.0;
            break;
        }
        case Defaut::tensionQuiBaisse:
            affichage.tension =
                jauge.tension * (1.0 - baisseDeTension * std::min(std::max(t, 0.0), baisseEn) / baisseEn);
            break;
        case Defaut::deuxBatteries:
            affichage.secondePleine = secondeBatterie;
            break;
        case Defaut::recalibrageBas:
            if (miseAJour >= recalibrageBasA) {
                affichage.compteur -= std::floor(recalibrageBas * jauge.pleine / pas) * pas;
            }
            break;
        case Defaut::jaugeFigee:
            if (miseAJour < jauge.figee) {
                affichage.compteur = std::floor(niveauVrai(jauge, 0.0) / pas) * pas;
            }
            break;
        case Defaut::veille:
        case Defaut::changeDeRegime:
        case Defaut::rafale:
        case Defaut::controleur:
        case Defaut::aucun:
        case Defaut::pourcentage:
        case Defaut::irreguliere:
        case Defaut::alternance:
        case Defaut::publicationTardive:
        case Defaut::pourcentageSeul:
            break;
    }
    return affichage;
}

double compteurA(const JaugeSimulee& jauge, double t)
{
    return afficherA(jauge, t).compteur;
}

Releve releveA(const JaugeSimulee& jauge, double t)
{
    const Affichage affichage = afficherA(jauge, t);
    Releve releve;
    releve.instant = t;
    releve.tension = affichage.tension;
    if (!affichage.lisible) {
        return releve;
    }
    const Compteurs compteurs{affichage.compteur, affichage.pleine + affichage.secondePleine, std::nullopt};
    if (jauge.unite == Unite::energie) {
        releve.energie = compteurs;
    } else {
        releve.charge = compteurs;
        releve.tensionCharge = affichage.tension;
    }
    releve.pourcentage = static_cast<int>(std::floor(100.0 * compteurs.maintenant / compteurs.pleine));
    if (jauge.sansCompteurs || jauge.defaut == Defaut::pourcentageSeul) {
        releve.energie.reset();
        releve.charge.reset();
        releve.tensionCharge.reset();
        releve.tension.reset();
        if (jauge.pleineSansCompteur && jauge.unite == Unite::energie) {
            releve.pleineSansCompteur = compteurs.pleine;
        }
    }
    return releve;
}

double niveauVrai(const JaugeSimulee& jauge, double t)
{
    const double p = jauge.parSeconde;
    if (!jauge.regimes.empty()) {
        double niveau = jauge.depart;
        double depuis = 0.0;
        double facteur = 1.0;
        for (const Regime& regime : jauge.regimes) {
            if (regime.depuis >= t) {
                break;
            }
            niveau -= p * facteur * (regime.depuis - depuis);
            depuis = regime.depuis;
            facteur = regime.facteur;
        }
        return niveau - p * facteur * (t - depuis);
    }
    switch (jauge.defaut) {
        case Defaut::changeDeRegime:
            return t < jauge.bascule ? jauge.depart - p * t
                                     : jauge.depart - p * jauge.bascule - p * regimeApres * (t - jauge.bascule);
        case Defaut::rafale: {
            const double b = jauge.bascule / 2;
            return t < b ? jauge.depart - turbo * p * t : jauge.depart - turbo * p * b - bride * p * (t - b);
        }
        case Defaut::alternance: {
            if (t <= 0.0) {
                break;
            }
            // Half-periods 0, 2, 4... at the low drain, 1, 3, 5... at the high one.
            const double k = std::floor(t / demiAlternance);
            const double basses = std::ceil(k / 2.0);
            const double hautes = std::floor(k / 2.0);
            const double facteur = std::fmod(k, 2.0) == 0.0 ? alternanceBasse : alternanceHaute;
            return jauge.depart - p * (demiAlternance * (alternanceBasse * basses + alternanceHaute * hautes) +
                                       facteur * (t - demiAlternance * k));
        }
        case Defaut::veille: {
            const double b = jauge.bascule;
            const double e = b + jauge.dureeVeille;
            const double asleep = p * jauge.facteurVeille;
            return t < b   ? jauge.depart - p * t
                   : t < e ? jauge.depart - p * b - asleep * (t - b)
                           : jauge.depart - p * b - asleep * jauge.dureeVeille - p * (t - e);
        }
        case Defaut::jaugeFigee:
        case Defaut::aucun:
        case Defaut::pourcentage:
        case Defaut::tensionBruitee:
        case Defaut::recalibrage:
        case Defaut::irreguliere:
        case Defaut::lectureRatee:
        case Defaut::tensionQuiBaisse:
        case Defaut::deuxBatteries:
        case Defaut::recalibrageBas:
        case Defaut::controleur:
        case Defaut::publicationTardive:
        case Defaut::pourcentageSeul:
            break;
    }
    return jauge.depart - p * t;
}

bool endormieA(const JaugeSimulee& jauge, double t)
{
    return jauge.defaut == Defaut::veille && t > jauge.bascule && t < jauge.bascule + jauge.dureeVeille;
}

double parSecondeVraie(const JaugeSimulee& jauge, double t0, double t1)
{
    return t1 > t0 ? (niveauVrai(jauge, t0) - niveauVrai(jauge, t1)) / (t1 - t0) : jauge.parSeconde;
}

double autonomieVraieEntre(const JaugeSimulee& jauge, double t0, double t1)
{
    return (jauge.pleine + afficherA(jauge, 0.0).secondePleine) / parSecondeVraie(jauge, t0, t1) / 60.0;
}

double autonomieVraie(const JaugeSimulee& jauge)
{
    return (jauge.pleine + afficherA(jauge, 0.0).secondePleine) / jauge.parSeconde / 60.0;
}
