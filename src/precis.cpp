#include "precis.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Readings at which the counter differs from the reading before: the moments
// the gauge was seen to update. The first reading is never one.
std::vector<Point> pointsDeChangement(const std::vector<Point>& points)
{
    std::vector<Point> changements;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].compteur != points[i - 1].compteur) {
            changements.push_back(points[i]);
        }
    }
    return changements;
}

// Outside this range a figure is a broken gauge, not a laptop's draw.
constexpr double puissanceMin = 0.1;  // W
constexpr double puissanceMax = 300.0;

// µWh or µAh to Wh or Ah.
constexpr double microParHeure = 1e6;
constexpr double secondesParHeure = 3600.0;

MesurePrecise impossible(Refus refus, double puissance = 0.0)
{
    return MesurePrecise{std::nullopt, refus, puissance};
}

// Mean voltage over the readings of the window, in V; nullopt when one of
// them gives none.
std::optional<double> tensionMoyenne(const std::vector<Releve>& releves, const Pente& pente)
{
    double somme = 0.0;
    int nombre = 0;
    for (const auto& releve : releves) {
        if (releve.instant < pente.debut || releve.instant > pente.fin) {
            continue;
        }
        if (!releve.tension || *releve.tension <= 0) {
            return std::nullopt;
        }
        somme += *releve.tension / 1e6;
        ++nombre;
    }
    if (nombre == 0) {
        return std::nullopt;
    }
    return somme / nombre;
}

}  // namespace

std::optional<Pente> penteExtremites(const std::vector<Point>& points)
{
    const auto changements = pointsDeChangement(points);
    if (changements.size() < 2) {
        return std::nullopt;
    }
    const Point& premier = changements.front();
    const Point& dernier = changements.back();
    if (dernier.instant <= premier.instant) {
        return std::nullopt;
    }
    return Pente{premier.instant, dernier.instant,
                 (premier.compteur - dernier.compteur) / (dernier.instant - premier.instant)};
}

std::optional<Pente> penteMoindresCarres(const std::vector<Point>& points)
{
    const auto changements = pointsDeChangement(points);
    if (changements.size() < 2) {
        return std::nullopt;
    }
    // Centred sums keep the precision of counters in the tens of millions.
    double moyenneT = 0.0;
    double moyenneC = 0.0;
    for (const auto& point : changements) {
        moyenneT += point.instant;
        moyenneC += point.compteur;
    }
    moyenneT /= static_cast<double>(changements.size());
    moyenneC /= static_cast<double>(changements.size());
    double covariance = 0.0;
    double variance = 0.0;
    for (const auto& point : changements) {
        covariance += (point.instant - moyenneT) * (point.compteur - moyenneC);
        variance += (point.instant - moyenneT) * (point.instant - moyenneT);
    }
    if (variance <= 0.0) {
        return std::nullopt;
    }
    return Pente{changements.front().instant, changements.back().instant, -covariance / variance};
}

MesurePrecise evaluerMesure(const std::vector<Releve>& releves)
{
    if (releves.empty()) {
        return impossible(Refus::tropPeuDeChangements);
    }
    if (std::any_of(releves.begin(), releves.end(), [](const Releve& r) { return r.surSecteur; })) {
        return impossible(Refus::secteur);
    }
    const Unite unite = releves.front().unite;
    if (std::any_of(releves.begin(), releves.end(), [unite](const Releve& r) {
            return r.unite == Unite::aucune || r.unite != unite || r.pleine <= 0.0;
        })) {
        return impossible(Refus::sansCompteurs);
    }
    std::vector<Point> points;
    points.reserve(releves.size());
    for (std::size_t i = 0; i < releves.size(); ++i) {
        // Some batteries say "Unknown" while they discharge: only a clear
        // charging or full state, or a counter that rose, refuses.
        if (releves[i].seCharge || (i > 0 && releves[i].maintenant > releves[i - 1].maintenant)) {
            return impossible(Refus::sansDecharge);
        }
        points.push_back(Point{releves[i].instant, releves[i].maintenant});
    }
    const auto pente = penteMoindresCarres(points);
    if (!pente) {
        return impossible(Refus::tropPeuDeChangements);
    }
    if (pente->parSeconde <= 0.0) {
        return impossible(Refus::sansDecharge);
    }

    // At the last change: what the battery held when the window closed.
    const auto apres =
        std::find_if(releves.begin(), releves.end(), [&pente](const Releve& r) { return r.instant > pente->fin; });
    const Releve* finFenetre = &*std::prev(apres);
    // Charge becomes energy with the mean voltage over the window; without
    // a voltage the figures stay in charge.
    double facteur = 1.0 / microParHeure;  // to Wh or Ah
    bool enEnergie = unite == Unite::energie;
    if (unite == Unite::charge) {
        if (const auto tension = tensionMoyenne(releves, *pente)) {
            facteur *= *tension;
            enEnergie = true;
        }
    }
    ResultatPrecis resultat;
    resultat.enEnergie = enEnergie;
    resultat.fenetre = pente->fin - pente->debut;
    resultat.puissance = pente->parSeconde * secondesParHeure * facteur;
    resultat.consomme = pente->parSeconde * resultat.fenetre * facteur;
    resultat.actuelle = finFenetre->maintenant * facteur;
    resultat.pleine = releves.back().pleine * facteur;
    if (releves.back().origine && *releves.back().origine > 0.0) {
        resultat.origine = *releves.back().origine * facteur;
    }
    if (releves.back().cycles && *releves.back().cycles > 0) {
        resultat.cycles = releves.back().cycles;
    }
    if (enEnergie && (resultat.puissance < puissanceMin || resultat.puissance > puissanceMax)) {
        return impossible(Refus::horsLimites, resultat.puissance);
    }
    resultat.autonomiePleine = resultat.pleine / resultat.puissance * 60.0;
    resultat.autonomieActuelle = resultat.actuelle / resultat.puissance * 60.0;
    return MesurePrecise{resultat, Refus::aucun, 0.0};
}
