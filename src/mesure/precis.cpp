#include "mesure/precis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

#include "batterie/grandeurs.h"
#include "mesure/analyse.h"
#include "mesure/phases.h"
#include "mesure/sommes.h"
#include "mesure/trous.h"

namespace {

// QUIRK: a gauge updates in steps every few seconds and holds its counter in between.
// Readings at which the counter differs from the reading before: the moments
// the gauge was seen to update. The first reading is never one.
std::vector<Point> pointsDeChangement(std::span<const Point> points)
{
    std::vector<Point> changements;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].compteur != points[i - 1].compteur) {
            changements.push_back(points[i]);
        }
    }
    return changements;
}

// Outside these ranges a figure is a broken gauge, not a laptop's draw.
constexpr double puissanceMin = 0.1;  // W
constexpr double puissanceMax = 300.0;
constexpr double courantMin = 0.01;  // A
constexpr double courantMax = 30.0;
// Minutes of a full battery at full load.
constexpr double autonomieMin = 1.0;
constexpr double autonomieMax = 100 * 60.0;

constexpr double remonteeToleree = 0.005;

// A step of this share of the full capacity or more: counters no finer
// than the percent.
constexpr double pasGrossier = 0.01;

MesurePrecise impossible(Refus refus, double valeur = 0.0, bool enEnergie = true)
{
    return MesurePrecise{std::nullopt, refus, valeur, enEnergie};
}

// How the readings count: which units, and whether a voltage turns the
// charge into energy.
struct Mode {
    bool energie = false;  // some batteries count energy
    bool charge = false;   // some count charge
};

// The readings the measurement reads, wherever they are kept: the
// sampler's, or a log's compact ones (SourceJournal, below), read one by
// one, so that neither is copied whole.
struct SourceReleves {
    const std::vector<Releve>& releves;

    std::size_t taille() const { return releves.size(); }
    double instant(std::size_t i) const { return releves[i].instant; }
    bool surSecteur(std::size_t i) const { return releves[i].surSecteur; }
    bool seCharge(std::size_t i) const { return releves[i].seCharge; }
    const std::optional<Compteurs>& energie(std::size_t i) const { return releves[i].energie; }
    const std::optional<Compteurs>& charge(std::size_t i) const { return releves[i].charge; }
    std::optional<double> tensionCharge(std::size_t i) const { return releves[i].tensionCharge; }
    std::optional<double> granularite(std::size_t i) const { return releves[i].granularite; }
    std::optional<long long> cycles(std::size_t i) const { return releves[i].cycles; }
    // The program's own readings note each sleep; readings that note none
    // (a simulation, an older sampler) go by their gaps.
    bool avecVeilles() const
    {
        return std::any_of(releves.begin(), releves.end(), [](const Releve& r) { return r.veille.has_value(); });
    }
    double veille(std::size_t i) const { return releves[i].veille.value_or(0.0); }
    std::optional<int> pourcentage(std::size_t i) const { return releves[i].pourcentage; }
    std::optional<double> pleineSansCompteur(std::size_t i) const { return releves[i].pleineSansCompteur; }
};

// The first nombre readings of a log; a log keeps no cycles, no capacity when new, no charging flag.
struct SourceJournal {
    const JournalLu& journal;
    std::size_t nombre;

    std::size_t taille() const { return nombre; }
    double instant(std::size_t i) const { return journal.releves[i].instant; }
    bool surSecteur(std::size_t i) const { return journal.releves[i].surSecteur; }
    static bool seCharge(std::size_t /*i*/) { return false; }
    std::optional<Compteurs> energie(std::size_t i) const { return energieDe(journal, journal.releves[i]); }
    std::optional<Compteurs> charge(std::size_t i) const { return chargeDe(journal, journal.releves[i]); }
    std::optional<double> tensionCharge(std::size_t i) const { return tensionChargeDe(journal.releves[i]); }
    std::optional<double> granularite(std::size_t i) const { return granulariteDe(journal, journal.releves[i]); }
    static std::optional<long long> cycles(std::size_t /*i*/) { return std::nullopt; }
    bool avecVeilles() const { return journal.colonneVeille; }
    double veille(std::size_t i) const { return veilleDe(journal, i); }
    std::optional<int> pourcentage(std::size_t i) const { return pourcentageDe(journal.releves[i]); }
    // A log's full energy column, kept where its counter is not.
    std::optional<double> pleineSansCompteur(std::size_t i) const
    {
        const double pleine = journal.rares[journal.releves[i].rares].pleineEnergie;
        return pleine > 0.0 ? std::optional<double>(pleine) : std::nullopt;
    }
};

// Which readings the measurement goes by: indices into its source, 4 bytes each.
using Indices = std::vector<std::uint32_t>;

template <typename Source>
Mode modeDe(const Source& s, std::size_t i)
{
    return Mode{s.energie(i).has_value(), s.charge(i).has_value()};
}

template <typename Source>
bool lisible(const Source& s, std::size_t i)
{
    const auto energie = s.energie(i);
    const auto charge = s.charge(i);
    return (energie || charge) && (!energie || energie->pleine > 0.0) && (!charge || charge->pleine > 0.0);
}

template <typename Source>
double compteur(const Source& s, std::size_t i, double volts)
{
    return *compteurUnique(s.energie(i), s.charge(i), volts);
}

// Mean voltage of the batteries that count charge over the readings between
// debut and fin, in µV; nullopt when one of them gives none.
template <typename Source>
std::optional<double> tensionMoyenne(const Source& s, const Indices& releves, double debut, double fin)
{
    const auto dansLaFenetre = [&s, debut, fin](std::uint32_t i) {
        return !(s.instant(i) < debut || s.instant(i) > fin);
    };
    const auto tension = [&s](std::uint32_t i) {
        const std::optional<double> t = s.tensionCharge(i);
        return !t || *t <= 0 ? std::nullopt : t;
    };
    return moyenne(releves, dansLaFenetre, tension, SiAbsent::renoncer);
}

}  // namespace

bool remonteeReelle(double plusBas, double valeur, double pleine)
{
    return valeur - plusBas > remonteeToleree * pleine;
}

std::optional<double> compteurUnique(const std::optional<Compteurs>& energie, const std::optional<Compteurs>& charge,
                                     double volts)
{
    // QUIRK: batteries of mixed units, one counting energy and one charge: the charge at one voltage.
    if (energie && charge) {
        return energie->maintenant + energieDe(charge->maintenant, volts);
    }
    if (energie || charge) {
        return energie ? energie->maintenant : charge->maintenant;
    }
    return std::nullopt;
}

std::optional<double> compteurUnique(const Releve& r, double volts)
{
    return compteurUnique(r.energie, r.charge, volts);
}

namespace {

// The last resume at or before t, if any.
const Reprise* repriseAvant(const Droite& droite, double t)
{
    const auto apres =
        std::find_if(droite.reprises.begin(), droite.reprises.end(), [t](const Reprise& r) { return r.instant > t; });
    return apres == droite.reprises.begin() ? nullptr : &*std::prev(apres);
}

}  // namespace

double surLaDroite(const Droite& droite, double t)
{
    const double saut = droite.instantSaut && t >= *droite.instantSaut ? droite.saut : 0.0;
    const Reprise* ici = repriseAvant(droite, t);
    const Reprise* auDebut = repriseAvant(droite, droite.debut);
    const double eveille =
        (t - (ici != nullptr ? ici->temps : 0.0)) - (droite.debut - (auDebut != nullptr ? auDebut->temps : 0.0));
    return droite.niveau - droite.pente * eveille + saut - (ici != nullptr ? ici->chute : 0.0);
}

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

namespace {

// The step of a counter: the greatest common divisor of its changes, in
// whole µ-units, so that changes of 30 and 40 mWh show a 10 mWh step; a
// counter that moves by noise comes out at 1.
double pasCommun(const std::vector<Point>& changements)
{
    long long pas = 0;
    for (std::size_t i = 1; i < changements.size(); ++i) {
        const auto ecart = std::llabs(std::llround(changements[i].compteur - changements[i - 1].compteur));
        pas = std::gcd(pas, ecart);
    }
    return static_cast<double>(std::max(pas, 1LL));
}

// A recalibration moves the counter at once: the change across the cut
// holds the jump, where a drain that bends spreads it over many changes,
// and it moves it further than one step and one sampling interval can.
bool sautFranc(const std::vector<Point>& changements, const Sommes& tout, const Sommes& avant, std::size_t coupure,
               double pas, double retard)
{
    const Sommes apres = tout.moins(avant);
    const double pente = (avant.sxy() + apres.sxy()) / (avant.sxx() + apres.sxx());
    const double saut =
        (apres.c / apres.n - pente * apres.t / apres.n) - (avant.c / avant.n - pente * avant.t / avant.n);
    const auto ecart = [&](std::size_t i) {
        return changements[i].compteur - changements[i - 1].compteur -
               pente * (changements[i].instant - changements[i - 1].instant);
    };
    std::vector<double> ecarts;
    ecarts.reserve(changements.size());
    for (std::size_t i = 1; i < changements.size(); ++i) {
        ecarts.push_back(ecart(i));
    }
    const double auPassage = ecart(coupure);
    const double usuel = mediane(std::move(ecarts));  // a month's log: no second copy
    // QUIRK: a gauge published late by a busy thread shows some changes an update late, others two at once.
    // Such a change departs from the drain as a recalibration would, but
    // others depart as far, either way: a jump is the one change unlike
    // the others.
    double autres = 0.0;
    for (std::size_t i = 1; i < changements.size(); ++i) {
        if (i != coupure) {
            autres = std::max(autres, std::abs(ecart(i) - usuel));
        }
    }
    constexpr double seul = 1.5;
    return std::abs(auPassage - usuel) >= 0.5 * std::abs(saut) &&
           std::abs(auPassage) > pas + std::abs(pente) * retard && std::abs(auPassage - usuel) > seul * autres;
}

// The change points taken relative to the first, so that sums of squares
// keep their precision with counters in the tens of millions, and their sums.
struct Changements {
    Point origine;
    std::vector<Point> points;
    Sommes tout;
};

// The sums over the first k change points, added in order: the same to
// the bit wherever they are taken. Kept for none but the few asked for, so
// that a month of changes takes no running sums of its size.
Sommes sommesDesPremiers(const Changements& c, std::size_t k)
{
    Sommes sommes;
    for (std::size_t i = 0; i < k; ++i) {
        sommes.ajouter(c.points[i]);
    }
    return sommes;
}

// nullopt with fewer than two changes, or all at one instant.
std::optional<Changements> changementsRelatifs(std::span<const Point> points)
{
    Changements c;
    c.points = pointsDeChangement(points);
    if (c.points.size() < 2) {
        return std::nullopt;
    }
    c.origine = c.points.front();
    std::transform(c.points.begin(), c.points.end(), c.points.begin(), [&c](const Point& p) {
        return Point{p.instant - c.origine.instant, p.compteur - c.origine.compteur};
    });
    c.tout = sommesDesPremiers(c, c.points.size());
    if (c.tout.sxx() <= 0.0) {
        return std::nullopt;
    }
    return c;
}

double residus(double sxx, double sxy, double syy)
{
    return syy - sxy * sxy / sxx;
}

// The line's sums and what it leaves unexplained, with one level, or two
// on either side of a recalibration at change point indice (0: none).
struct Coupure {
    std::size_t indice = 0;
    double sxx = 0.0;
    double sxy = 0.0;
    double ssr = 0.0;
    std::size_t niveaux = 1;
};

// A level needs a few changes of its own: fitted through two, it would
// take a short burst at the start for a jump.
constexpr std::size_t coteMin = 3;

// The cut that leaves the least unexplained, one slope and one level on
// either side, and what it leaves; 0 when none does better than ssr.
std::pair<std::size_t, double> meilleureCoupure(const Changements& c, double ssr)
{
    const std::size_t n = c.points.size();
    const Sommes& tout = c.tout;
    std::size_t coupure = 0;
    double meilleur = ssr;
    Sommes avant = sommesDesPremiers(c, coteMin);
    for (std::size_t k = coteMin; k + coteMin <= n; avant.ajouter(c.points[k]), ++k) {
        const Sommes apres = tout.moins(avant);
        const double x = avant.sxx() + apres.sxx();
        if (x <= 0.0) {
            continue;
        }
        const double r = residus(x, avant.sxy() + apres.sxy(), avant.syy() + apres.syy());
        if (r < meilleur) {
            meilleur = r;
            coupure = k;
        }
    }
    return {coupure, meilleur};
}

// QUIRK: a gauge recalibrates, its counter jumping up or down at once and falling on from there.
// A gauge that recalibrates shows its counter elsewhere from then on:
// one slope, one level on either side. The jump is kept, whichever its
// direction, when it explains far more than the scatter does.
Coupure couperAuSaut(const Changements& c, double pas, double retard)
{
    const std::size_t n = c.points.size();
    const Sommes& tout = c.tout;
    Coupure une{0, tout.sxx(), tout.sxy(), 0.0, 1};
    une.ssr = residus(une.sxx, une.sxy, tout.syy());
    if (n < 2 * coteMin) {
        return une;
    }
    const auto [coupure, meilleur] = meilleureCoupure(c, une.ssr);
    constexpr double significatif = 20.0;  // F with one and n - 3 degrees of freedom, far beyond chance
    const double libres = static_cast<double>(n) - 3.0;
    const bool tranche = meilleur > 0.0 ? (une.ssr - meilleur) / (meilleur / libres) > significatif : une.ssr > 0.0;
    if (coupure == 0 || !tranche) {
        return une;
    }
    const Sommes avant = sommesDesPremiers(c, coupure);
    if (!sautFranc(c.points, tout, avant, coupure, pas, retard)) {
        return une;
    }
    const Sommes apres = tout.moins(avant);
    return Coupure{coupure, avant.sxx() + apres.sxx(), avant.sxy() + apres.sxy(), std::max(meilleur, 0.0), 2};
}

// The line on the common slope, each level where its run's mean point puts it.
Ajustement tracerDroite(const Changements& c, const Coupure& coupure)
{
    const Sommes& tout = c.tout;
    const Sommes avant = sommesDesPremiers(c, coupure.indice);
    Ajustement ajustement;
    ajustement.pente =
        Pente{c.origine.instant, c.origine.instant + c.points.back().instant, -coupure.sxy / coupure.sxx};
    const double parSeconde = ajustement.pente.parSeconde;
    const auto niveauDe = [parSeconde](const Sommes& s) { return s.c / s.n + parSeconde * s.t / s.n; };
    Droite& droite = ajustement.droite;
    droite.debut = ajustement.pente.debut;
    droite.fin = ajustement.pente.fin;
    droite.pente = parSeconde;
    droite.niveau = c.origine.compteur + niveauDe(coupure.indice > 0 ? avant : tout);
    if (coupure.indice > 0) {
        droite.instantSaut = c.origine.instant + c.points[coupure.indice].instant;
        droite.saut = niveauDe(tout.moins(avant)) - niveauDe(avant);
    }
    return ajustement;
}

// QUIRK: a gauge whose updates come 3 to 25 s apart at random: its period is the median interval.
// The step, the gauge's usual period and how many changes the line went through.
Incertitude incertitudeDeBase(const std::vector<Point>& changements, double pas)
{
    Incertitude incertitude;
    incertitude.changements = changements.size();
    std::vector<double> intervalles;
    intervalles.reserve(changements.size());
    for (std::size_t i = 1; i < changements.size(); ++i) {
        intervalles.push_back(changements[i].instant - changements[i - 1].instant);
    }
    incertitude.pas = pas;
    incertitude.periode = mediane(std::move(intervalles));
    return incertitude;
}

// What one step and one sampling interval alone scatter a point by, weighed
// as a few points' worth beside the scatter seen.
constexpr double poidsAPriori = 2.0;

// How often the changes come in each size (in steps) and after each
// interval (in sampling intervals).
struct Motifs {
    std::map<long long, int> tailles;
    std::map<long long, int> durees;
};

Motifs compterMotifs(const std::vector<Point>& changements, double pas, double retard)
{
    Motifs motifs;
    for (std::size_t i = 1; i < changements.size(); ++i) {
        ++motifs.tailles[std::llround(std::abs(changements[i].compteur - changements[i - 1].compteur) / pas)];
        ++motifs.durees[std::llround((changements[i].instant - changements[i - 1].instant) / std::max(retard, 1e-3))];
    }
    return motifs;
}

// The changes off the usual one: each marks a wrap.
double horsHabitude(const std::map<long long, int>& comptes, std::size_t n)
{
    int plus = 0;
    for (const auto& [valeur, nombre] : comptes) {
        plus = std::max(plus, nombre);
    }
    return static_cast<double>(n - 1) - plus;
}

// QUIRK: counters move in steps (up to 1 % of full), the level rounded down between updates.
// The step also biases the line. The level's fall per update is rarely a
// whole number of steps, so the rounding error drifts along the window:
// while every change has the same size and comes after the same time, it
// may have drifted by up to one step over the window, all of it in the
// slope. Each change of another size or interval marks one wrap of that
// drift, seen; the line averages over the wraps.
double termeDuPas(const Motifs& motifs, std::size_t n, double pas, double fenetre)
{
    const double replis = std::max(horsHabitude(motifs.tailles, n), horsHabitude(motifs.durees, n));
    // The first wrap seen may lie at an end of the window, where the line
    // gains little from it: only the others count, and a margin of 3/4 on the
    // worst case holds the bias of gauges that fall 2.9 steps an update.
    constexpr double margeDeRepliement = 1.75;
    return margeDeRepliement * pas / (fenetre * std::max(1.0, replis - 1.0));
}

// QUIRK: the gauge updates on its own clock, not the sampler's (a controller polls it on yet another).
// Each change is seen up to one sampling interval late, and where the two
// clocks beat that lateness drifts along the window, all of it in the slope
// until it wraps. A wrap shows as an interval off the usual one only where
// every update shows (steps far finer than a change); otherwise the step's
// own wraps hide it.
double termeDHorloge(const std::vector<Point>& changements, const Motifs& motifs, double pas, double parSeconde,
                     double retard)
{
    const std::size_t n = changements.size();
    const auto taille = [&](std::size_t i) { return std::abs(changements[i].compteur - changements[i - 1].compteur); };
    std::vector<double> tailleDesChangements;
    tailleDesChangements.reserve(n);
    for (std::size_t i = 1; i < n; ++i) {
        tailleDesChangements.push_back(taille(i));
    }
    const double tailleUsuelle = mediane(std::move(tailleDesChangements));  // a month's log: no second copy
    const bool chaqueMiseAJour = pas < 0.25 * tailleUsuelle;
    const double replisDHorloge = chaqueMiseAJour ? horsHabitude(motifs.durees, n) : 0.0;
    const double fenetre = changements.back().instant;
    // QUIRK: a gauge published by a thread that runs late shows its updates a whole update late at times.
    // Read directly, a gauge shows each update within one sampling interval;
    // two updates' worth in one interval says that the one before was shown
    // late, by up to the gauge's own period, and that lateness comes and goes
    // in steps, which put it in the slope.
    // Changes of one usual size (each one update), not a counter that noise moves.
    long usuelles = 0;
    for (std::size_t i = 1; i < n; ++i) {
        usuelles += std::abs(taille(i) - tailleUsuelle) < 0.25 * tailleUsuelle ? 1 : 0;
    }
    const bool uneTaille = 4 * usuelles >= 3 * static_cast<long>(n - 1);
    const auto intervalle = [&](std::size_t i) { return changements[i].instant - changements[i - 1].instant; };
    bool tardive = false;
    for (std::size_t i = 1; i < n && !tardive; ++i) {
        tardive = chaqueMiseAJour && uneTaille && intervalle(i) < 1.5 * retard && taille(i) > 1.5 * tailleUsuelle;
    }
    double enRetard = 0.0;
    if (tardive) {
        std::vector<double> intervalles;
        intervalles.reserve(n);
        for (std::size_t i = 1; i < n; ++i) {
            intervalles.push_back(intervalle(i));
        }
        enRetard = mediane(std::move(intervalles));
    }
    return std::abs(parSeconde) * (retard + enRetard) / (fenetre * std::max(1.0, replisDHorloge - 1.0));
}

// What the line leaves unexplained, point after point. Residuals that
// follow one another (a gauge whose clock beats against the sampler's, a
// drift) are worth fewer points than they number: how much they follow.
double correlationDesResidus(const Changements& c, const Droite& droite)
{
    double carres = 0.0;
    double produits = 0.0;
    double precedent = 0.0;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const double ecart =
            c.origine.compteur + c.points[i].compteur - surLaDroite(droite, c.origine.instant + c.points[i].instant);
        carres += ecart * ecart;
        produits += i > 0 ? ecart * precedent : 0.0;
        precedent = ecart;
    }
    constexpr double correlationMax = 0.96;
    return carres > 0.0 ? std::clamp(produits / carres, 0.0, correlationMax) : 0.0;
}

// The scatter seen about the line, pooled with what one step and one
// sampling interval alone scatter a point by, the residuals' share of the
// variance counting as many times more as they follow one another.
double termeStatistique(const Coupure& coupure, double correlation, double aPriori, double libertes)
{
    const double inflation = (1.0 + correlation) / (1.0 - correlation);
    const double varianceCorrigee = (std::max(coupure.ssr, 0.0) * inflation + poidsAPriori * aPriori) / libertes;
    return quantileStudent(libertes) * std::sqrt(varianceCorrigee / coupure.sxx);
}

// QUIRK: a burst of drain (turbo, then throttled) at an end of the window falls like a recalibration.
// A fall that lies in a few changes at an end of the window may as well
// be a burst of drain as a recalibration: its size widens the interval.
// No burst makes a counter rise.
void douterDuSautAuBord(Ajustement& ajustement, std::size_t coupure, std::size_t n, double fenetre)
{
    constexpr std::size_t coteSur = 5;
    if (coupure > 0 && ajustement.droite.saut < 0.0 && std::min(coupure, n - coupure) < coteSur) {
        ajustement.sautDouteux = ajustement.droite.saut;
        ajustement.incertitude.demiLargeur += std::abs(ajustement.droite.saut) / fenetre;
    }
}

// QUIRK: the drain changes on the way (the screen dims, turbo then throttling): no one line holds.
// A drain that changed is no line. Its mean is then what the counters say
// was used over the time, bounded by a step and a sampling interval at
// either end, or by the scatter between neighbouring changes where that is
// wider.
void moyenneInstable(Ajustement& ajustement, const std::vector<Point>& changements, double pas, double retard)
{
    const std::size_t n = changements.size();
    const double fenetre = changements.back().instant;
    const double parSeconde = ajustement.pente.parSeconde;
    // On a drain that bends, a bend can pass for a jump: one no larger
    // than two updates' worth is left in, and its size widens the interval.
    const double franc = 2.0 * (pas + std::abs(parSeconde) * ajustement.incertitude.periode);
    (std::abs(ajustement.droite.saut) > franc ? ajustement.sautCompte : ajustement.sautDouteux) =
        ajustement.droite.saut;
    const double chute = changements.front().compteur - changements.back().compteur + ajustement.sautCompte;
    const double chuteParSeconde = chute / fenetre;
    double carresVoisins = 0.0;
    for (std::size_t i = 1; i < n; ++i) {
        const double v = changements[i].compteur - changements[i - 1].compteur +
                         chuteParSeconde * (changements[i].instant - changements[i - 1].instant);
        carresVoisins += v * v;
    }
    const double ecartType = std::sqrt(carresVoisins / static_cast<double>(n - 1));
    const double borne = pas + chuteParSeconde * retard;
    ajustement.pente.parSeconde = chuteParSeconde;
    ajustement.incertitude.demiLargeur =
        (std::max(borne, 1.96 * ecartType) + std::abs(ajustement.sautDouteux)) / fenetre;
}

}  // namespace

std::optional<Ajustement> ajusterDroite(std::span<const Point> points, double granularite)
{
    const auto relatifs = changementsRelatifs(points);
    if (!relatifs) {
        return std::nullopt;
    }
    const std::vector<Point>& changements = relatifs->points;
    const std::size_t n = changements.size();
    const double pas = std::max(pasCommun(changements), granularite);
    const double retard = retardDEchantillonnage(points);
    const Coupure coupure = couperAuSaut(*relatifs, pas, retard);

    Ajustement ajustement = tracerDroite(*relatifs, coupure);
    ajustement.incertitude = incertitudeDeBase(changements, pas);
    const double parSeconde = ajustement.pente.parSeconde;
    // Uniform errors of one step and one sampling interval: width squared over 12.
    const double aPriori = (pas * pas + parSeconde * retard * parSeconde * retard) / 12.0;
    const double libertes = static_cast<double>(n) - 1.0 - static_cast<double>(coupure.niveaux) + poidsAPriori;
    const double fenetre = changements.back().instant;
    const Motifs motifs = compterMotifs(changements, pas, retard);
    const double repliement = termeDuPas(motifs, n, pas, fenetre);
    const double horloge = termeDHorloge(changements, motifs, pas, parSeconde, retard);
    const double correlation = correlationDesResidus(*relatifs, ajustement.droite);
    const double statistique = termeStatistique(coupure, correlation, aPriori, libertes);
    ajustement.incertitude.demiLargeur =
        std::sqrt(statistique * statistique + repliement * repliement + horloge * horloge);
    douterDuSautAuBord(ajustement, coupure.indice, n, fenetre);

    // A drain that changed: far more scatter than the step and the timing
    // give, and scatter that drifts.
    constexpr double dispersionStable = 4.0;
    const double dispersion =
        std::max(coupure.ssr, 0.0) / std::max(1.0, static_cast<double>(n) - 1.0 - static_cast<double>(coupure.niveaux));
    ajustement.stable = !(dispersion > dispersionStable * aPriori && correlation > 0.5);
    if (!ajustement.stable) {
        moyenneInstable(ajustement, changements, pas, retard);
    }
    return ajustement;
}

namespace {

// The readings the measurement goes by, a read that failed left out; why
// there is none when so.
template <typename Source>
Refus trierReleves(const Source& tous, Indices& releves)
{
    const std::size_t n = tous.taille();
    for (std::size_t i = 0; i < n; ++i) {
        if (tous.surSecteur(i)) {
            return Refus::secteur;
        }
    }
    // QUIRK: a read of the gauge fails now and then: it says nothing, the others are the measurement.
    for (std::size_t i = 0; i < n; ++i) {
        if (tous.seCharge(i)) {
            return Refus::sansDecharge;
        }
        if (lisible(tous, i)) {
            releves.push_back(static_cast<std::uint32_t>(i));
        }
    }
    if (releves.empty()) {
        return n == 0 ? Refus::tropPeuDeChangements : Refus::sansCompteurs;
    }
    const Mode mode = modeDe(tous, releves.front());
    if (std::any_of(releves.begin(), releves.end(), [&](std::uint32_t i) {
            const Mode autre = modeDe(tous, i);
            return autre.energie != mode.energie || autre.charge != mode.charge;
        })) {
        return Refus::sansCompteurs;
    }
    return Refus::aucun;
}

// The instants at which the counters first and last changed, in their own
// units (a voltage that moves changes nothing there), and how many times.
struct InstantsDeChangement {
    std::size_t nombre = 0;
    double premier = 0.0;
    double dernier = 0.0;
};

template <typename Source>
InstantsDeChangement instantsDeChangement(const Source& s, const Indices& releves)
{
    const auto change = [&s](std::uint32_t a, std::uint32_t b) {
        const auto energieA = s.energie(a);
        const auto chargeA = s.charge(a);
        return (energieA && energieA->maintenant != s.energie(b)->maintenant) ||
               (chargeA && chargeA->maintenant != s.charge(b)->maintenant);
    };
    InstantsDeChangement changements;
    for (std::size_t i = 1; i < releves.size(); ++i) {
        if (change(releves[i], releves[i - 1])) {
            changements.dernier = s.instant(releves[i]);
            if (changements.nombre++ == 0) {
                changements.premier = changements.dernier;
            }
        }
    }
    return changements;
}

// Each reading's counter as one number; nullopt when it rose for real.
template <typename Source>
std::optional<std::vector<Point>> pointsDesReleves(const Source& s, const Indices& releves, double volts, double pleine)
{
    std::vector<Point> points;
    points.reserve(releves.size());
    double plusBas = 0.0;
    for (std::size_t i = 0; i < releves.size(); ++i) {
        const double valeur = compteur(s, releves[i], volts);
        // QUIRK: a gauge says "Unknown" while it discharges, or ticks up by a step: only a larger rise refuses.
        plusBas = i == 0 ? valeur : std::min(plusBas, valeur);
        if (remonteeReelle(plusBas, valeur, pleine)) {
            return std::nullopt;
        }
        points.push_back(Point{s.instant(releves[i]), valeur});
    }
    return points;
}

// QUIRK: a laptop that sleeps leaves no reading for minutes or hours while its battery still drains.
// Where the log says how long the machine slept, any sleep makes a hole;
// elsewhere, a gap longer than half a minute and five usual intervals.
template <typename Source>
std::vector<Trou> trouverTrous(const Source& s, const Indices& releves, const std::vector<Point>& points)
{
    std::vector<Trou> trous;
    const double seuil = std::max(30.0, 5.0 * retardDEchantillonnage(points));
    const bool notees = s.avecVeilles();
    for (std::size_t i = 1; i < points.size(); ++i) {
        bool trou = false;
        if (notees) {
            for (std::uint32_t j = releves[i - 1] + 1; j <= releves[i] && !trou; ++j) {
                trou = s.veille(j) > 0.0;
            }
        } else {
            trou = points[i].instant - points[i - 1].instant > seuil;
        }
        if (trou) {
            trous.push_back(Trou{i, points[i - 1].instant, points[i].instant});
        }
    }
    return trous;
}

// Two updates' worth of drain: a jump no larger may be a bend taken for one.
double sautFrancDe(const Ajustement& a)
{
    return 2.0 * (a.incertitude.pas + std::abs(a.pente.parSeconde) * a.incertitude.periode);
}

// Whether a hole lies between two neighbouring phases.
bool separesParUnTrou(const Troncon& a, const Troncon& b, const std::vector<Trou>& trous)
{
    return std::any_of(trous.begin(), trous.end(),
                       [&](const Trou& t) { return t.debut >= a.debut && t.fin <= b.debut; });
}

// The recalibrations the phases' lines leave out of their energy: a jump
// inside a phase, or one between two neighbours (each line fits its own
// level); trous, the holes as (start, end): no jump is sought across one.
std::vector<Recalibrage> sautsDesPhases(const std::vector<Troncon>& troncons, const std::vector<Trou>& trous)
{
    std::vector<Recalibrage> sauts;
    for (std::size_t i = 0; i < troncons.size(); ++i) {
        const Ajustement& a = troncons[i].ajustement;
        if (i > 0 && !separesParUnTrou(troncons[i - 1], troncons[i], trous)) {
            const Ajustement& p = troncons[i - 1].ajustement;
            const double borne = troncons[i].debut;
            const double saut = surLaDroite(a.droite, borne) - surLaDroite(p.droite, borne);
            if (p.stable && a.stable && std::abs(saut) > std::max(sautFrancDe(a), sautFrancDe(p))) {
                sauts.push_back(Recalibrage{a.droite.debut, saut});
            }
        }
        if (a.stable && a.droite.instantSaut && std::abs(a.droite.saut) > sautFrancDe(a)) {
            sauts.push_back(Recalibrage{*a.droite.instantSaut, a.droite.saut});
        }
    }
    return sauts;
}

void moyenneDesPhases(Ajustement& ajustement, const std::vector<Troncon>& troncons, const std::vector<Trou>& trous)
{
    double sauts = 0.0;
    double douteux = 0.0;
    for (std::size_t i = 1; i < troncons.size(); ++i) {
        const Ajustement& a = troncons[i].ajustement;
        const Ajustement& p = troncons[i - 1].ajustement;
        const double saut = surLaDroite(a.droite, troncons[i].debut) - surLaDroite(p.droite, troncons[i].debut);
        if (!separesParUnTrou(troncons[i - 1], troncons[i], trous) && p.stable && a.stable &&
            std::abs(saut) > std::max(sautFrancDe(a), sautFrancDe(p))) {
            sauts += saut;
        }
    }
    for (const Troncon& troncon : troncons) {
        const Ajustement& a = troncon.ajustement;
        const double franc = 2.0 * (a.incertitude.pas + a.pente.parSeconde * a.incertitude.periode);
        if (a.stable && std::abs(a.droite.saut) > franc) {
            sauts += a.droite.saut;
        } else {
            douteux += std::abs(a.droite.saut);
        }
    }
    const double fenetre = ajustement.pente.fin - ajustement.pente.debut;
    // What the one line already left out: its own jump where one steady
    // drain explains the readings, else the jump its mean took out.
    const double dejaOte = ajustement.stable ? ajustement.droite.saut : ajustement.sautCompte;
    ajustement.pente.parSeconde += (sauts - dejaOte) / fenetre;
    ajustement.incertitude.demiLargeur += (douteux - std::abs(ajustement.sautDouteux)) / fenetre;
}

// What the counters say, in their units; the voltage (µV) that turns a
// charge into energy, 0 without one.
struct Comptage {
    Mode mode;
    bool mixte = false;  // batteries of both units: a charge beside energy
    double volts = 0.0;
    std::optional<double> tension;
    double pleine = 0.0;
    double facteur = 0.0;  // to Wh or Ah
    bool enEnergie = true;
};

// Charge alone becomes energy with the mean voltage over the window;
// without a voltage the figures stay in charge.
void enWattheures(Comptage& c)
{
    c.facteur = 1.0 / microParUnite;
    c.enEnergie = c.mode.energie || c.tension.has_value();
    if (!c.mode.energie && c.tension) {
        c.facteur *= depuisMicro(c.volts);
    }
}

// The 95 % interval on the power, and the lives it bounds.
void bornerResultat(ResultatPrecis& resultat, const Ajustement& ajustement)
{
    const double relative = std::min(ajustement.incertitude.demiLargeur / ajustement.pente.parSeconde, 1.0);
    resultat.incertitude = 100.0 * relative;
    resultat.puissanceMin = resultat.puissance * (1.0 - relative);
    resultat.puissanceMax = resultat.puissance * (1.0 + relative);
    // A life is a capacity over the power: its bounds come from the power's
    // other bound; a power that may be near nothing leaves no upper bound.
    const auto vie = [](double reserve, double puissance) {
        return puissance > 0.0 ? reserve / puissance * 60.0 : std::numeric_limits<double>::infinity();
    };
    resultat.autonomiePleineMin = vie(resultat.pleine, resultat.puissanceMax);
    resultat.autonomiePleineMax = vie(resultat.pleine, resultat.puissanceMin);
    resultat.autonomieActuelleMin = vie(resultat.actuelle, resultat.puissanceMax);
    resultat.autonomieActuelleMax = vie(resultat.actuelle, resultat.puissanceMin);
}

std::vector<Phase> phasesDe(const std::vector<Troncon>& troncons, double facteur, double pleine)
{
    std::vector<Phase> phases;
    for (const Troncon& troncon : troncons) {
        const Ajustement& a = troncon.ajustement;
        Phase phase;
        phase.debut = troncon.debut;
        phase.fin = troncon.fin;
        phase.puissance = parHeure(a.pente.parSeconde) * facteur;
        const double part = std::min(a.incertitude.demiLargeur / std::max(a.pente.parSeconde, 1e-12), 1.0);
        phase.incertitude = 100.0 * part;
        phase.puissanceMin = phase.puissance * (1.0 - part);
        phase.puissanceMax = phase.puissance * (1.0 + part);
        phase.consomme = a.pente.parSeconde * (phase.fin - phase.debut) * facteur;
        phase.autonomiePleine = phase.puissance > 0.0 ? pleine / phase.puissance * 60.0 : 0.0;
        phase.droite = a.droite;
        phase.reguliere = !troncon.agite;
        phases.push_back(phase);
    }
    return phases;
}

// The figures of the window, in Wh or Ah, before they are checked.
template <typename Source>
ResultatPrecis chiffrer(const Source& s, const Indices& releves, const Ajustement& ajustement, const Comptage& comptage,
                        double finFenetreLue)
{
    const Pente& pente = ajustement.pente;
    const double facteur = comptage.facteur;
    // At the last change: what the battery held when the window closed.
    const auto apres = std::find_if(releves.begin(), releves.end(),
                                    [&s, finFenetreLue](std::uint32_t i) { return s.instant(i) > finFenetreLue; });
    const std::uint32_t finFenetre = *std::prev(apres);
    const std::uint32_t dernier = releves.back();
    ResultatPrecis resultat;
    resultat.enEnergie = comptage.enEnergie;
    resultat.fenetre = pente.fin - pente.debut;
    resultat.puissance = parHeure(pente.parSeconde) * facteur;
    resultat.consomme = pente.parSeconde * resultat.fenetre * facteur;
    resultat.actuelle = compteur(s, finFenetre, comptage.volts) * facteur;
    resultat.pleine = comptage.pleine * facteur;
    const auto origineDe = [](const std::optional<Compteurs>& c) {
        return c ? c->origine : std::optional<double>(0.0);
    };
    const auto origineEnergie = origineDe(s.energie(dernier));
    const auto origineCharge = origineDe(s.charge(dernier));
    if (origineEnergie && origineCharge) {
        const double origine = *origineEnergie + *origineCharge * (comptage.mixte ? depuisMicro(comptage.volts) : 1.0);
        if (origine > 0.0) {
            resultat.origine = origine * facteur;
        }
    }
    if (const auto cycles = s.cycles(dernier); cycles && *cycles > 0) {
        resultat.cycles = cycles;
    }
    return resultat;
}

// What the fit tells of the gauge, for the report.
void decrireJauge(ResultatPrecis& resultat, const Ajustement& ajustement, const Comptage& c)
{
    const Incertitude& incertitude = ajustement.incertitude;
    resultat.periodeJauge = incertitude.periode;
    resultat.reguliere = ajustement.stable;
    resultat.pasJauge = incertitude.pas * (c.enEnergie && !c.mode.energie ? depuisMicro(c.volts) : 1.0);
    // QUIRK: counters no finer than the percent: a step of 1 % of full or more is said so.
    resultat.compteursGrossiers = incertitude.pas >= pasGrossier * c.pleine;
    resultat.changements = incertitude.changements;
    resultat.droite = ajustement.droite;
    resultat.tension = c.tension;
}

// A figure no laptop gives: a broken gauge. Refus::aucun when it holds.
Refus refusDesLimites(const ResultatPrecis& resultat)
{
    const bool dansLesLimites = resultat.enEnergie
                                    ? resultat.puissance >= puissanceMin && resultat.puissance <= puissanceMax
                                    : resultat.puissance >= courantMin && resultat.puissance <= courantMax;
    if (!dansLesLimites) {
        return Refus::horsLimites;
    }
    if (resultat.autonomiePleine < autonomieMin || resultat.autonomiePleine > autonomieMax) {
        return Refus::autonomieHorsLimites;
    }
    return Refus::aucun;
}

}  // namespace

namespace {

// The holes of the percent alone where it changed too seldom awake to fit
// a line: each measured with the fastest drain awake the readings allow,
// one change more than they show over the time awake.
std::vector<Veille> veillesSansDroite(const std::vector<Point>& points, const std::vector<Trou>& trous, double usuel,
                                      std::optional<double> pleine)
{
    double eveille = 0.0;
    double changements = 1.0;
    for (std::size_t i = 1, k = 0; i < points.size(); ++i) {
        if (k < trous.size() && trous[k].indice == i) {
            ++k;
            continue;
        }
        eveille += points[i].instant - points[i - 1].instant;
        changements += points[i].compteur != points[i - 1].compteur ? 1.0 : 0.0;
    }
    const double parSeconde = eveille > 0.0 ? changements / eveille : 0.0;
    std::vector<Veille> veilles(trous.size());
    std::transform(trous.begin(), trous.end(), veilles.begin(), [&](const Trou& trou) {
        return veilleAuPourcentage(points[trou.indice - 1], points[trou.indice], parSeconde, usuel, pleine);
    });
    return veilles;
}

// Batteries that give their percent alone: the drain its changes tell.
template <typename Source>
MesurePrecise mesurerAuPourcentage(const Source& tous)
{
    std::vector<Point> points;
    Indices indices;
    std::optional<double> pleine;
    for (std::size_t i = 0; i < tous.taille(); ++i) {
        if (const auto p = tous.pourcentage(i)) {
            points.push_back(Point{tous.instant(i), static_cast<double>(*p)});
            indices.push_back(static_cast<std::uint32_t>(i));
            pleine = tous.pleineSansCompteur(i);
        }
    }
    if (points.empty()) {
        return impossible(Refus::sansCompteurs);
    }
    // The drain awake, the holes squeezed out, as with the counters.
    const std::vector<Trou> trous = trouverTrous(tous, indices, points);
    const double usuel = retardDEchantillonnage(points);
    const std::vector<Point> eveille = trous.empty() ? std::vector<Point>{} : comprimer(points, trous, usuel);
    MesurePourcentage mesure = mesurerPourcentage(trous.empty() ? points : eveille, pleine, trous.size());
    switch (mesure.refus) {
        case RefusPourcentage::tropPeuDeChangements: {
            // Too few changes awake to tell a drain: a line through the
            // holes would mix the nights with the work; the holes alone.
            MesurePrecise refus = impossible(Refus::pourcentageImmobile);
            refus.veillesSeules = veillesSansDroite(points, trous, usuel, pleine);
            return refus;
        }
        case RefusPourcentage::remontee:
            return impossible(Refus::sansDecharge);
        case RefusPourcentage::horsLimites:
            return impossible(Refus::autonomieHorsLimites, mesure.autonomieRefusee);
        default:
            break;
    }
    if (!trous.empty()) {
        ResultatPourcentage& r = *mesure.resultat;
        r.debut = surLHorloge(r.debut, points, eveille, trous);
        replacerDroite(r.droite, trous, points, eveille);
        for (const Trou& trou : trous) {
            r.veilles.push_back(veilleAuPourcentage(points[trou.indice - 1], points[trou.indice],
                                                    r.parHeure / secondesParHeure, usuel, pleine));
        }
    }
    MesurePrecise resultat;
    resultat.pourcentage = mesure.resultat;
    return resultat;
}

// How the readings count: their unit, the one voltage that turns a charge
// into energy, the full charge; a refusal when they cannot be counted.
template <typename Source>
Refus compter(const Source& tous, const Indices& releves, const InstantsDeChangement& changements, Comptage& c)
{
    c.mode = modeDe(tous, releves.front());
    c.mixte = c.mode.energie && c.mode.charge;
    // QUIRK: a voltage that is noisy or sags under load would count as energy: one mean voltage for the window.
    // Only charge that left the batteries counts.
    c.tension = c.mode.charge ? tensionMoyenne(tous, releves, changements.premier, changements.dernier) : std::nullopt;
    if (c.mixte && !c.tension) {
        return Refus::sansCompteurs;
    }
    c.volts = c.tension.value_or(0.0);
    const auto energieDerniere = tous.energie(releves.back());
    const auto chargeDerniere = tous.charge(releves.back());
    // QUIRK: a second battery, empty, sits beside the one that drains: its capacity is part of the full charge.
    c.pleine = (energieDerniere ? energieDerniere->pleine : 0.0) +
               (chargeDerniere ? chargeDerniere->pleine * (c.mixte ? depuisMicro(c.volts) : 1.0) : 0.0);
    return Refus::aucun;
}

// The line through the readings, its phases and the holes the machine slept
// through: the line is fitted awake, each hole squeezed to a usual interval.
struct Ajuste {
    std::optional<Ajustement> ajustement;
    std::vector<Trou> trous;
    std::vector<Point> eveille;  // the points with the holes squeezed, when there are holes
    std::vector<Troncon> troncons;
    double usuel = 0.0;  // the usual interval between readings
};

// The fall each hole takes out of the line awake, and how far off it may
// be: the awake lines on either side at its edges, as a hole's energy is
// measured, less one usual interval of awake drain, which the squeezed hole
// keeps. Where a side has no line, the counter there.
struct Joints {
    std::vector<double> chutes;
    double doute = 0.0;  // all of them together, in the points' unit
};

Joints joindre(const Ajuste& r, const std::vector<Point>& points, const Ajustement& brute)
{
    Joints j;
    for (const Trou& trou : r.trous) {
        const Veille v = mesurerVeille(trou, points, r.troncons, brute, r.usuel);
        const auto avant = std::find_if(r.troncons.begin(), r.troncons.end(),
                                        [&trou](const Troncon& t) { return t.fin == trou.debut; });
        const double drain = avant != r.troncons.end() ? avant->ajustement.pente.parSeconde : 0.0;
        j.chutes.push_back(v.consomme - std::max(drain, 0.0) * r.usuel);
        j.doute += v.consommeMax - v.consomme;
    }
    return j;
}

template <typename Source>
Ajuste ajusterEveille(const Source& tous, const Indices& releves, const std::vector<Point>& points, double granularite)
{
    Ajuste r;
    r.trous = trouverTrous(tous, releves, points);
    r.usuel = retardDEchantillonnage(points);
    // The readings as they come: the line without holes, or the gauge's
    // step and period for the joints.
    const std::optional<Ajustement> brute = ajusterDroite(points, granularite);
    if (!r.trous.empty() && brute) {
        r.troncons = phasesEveillees(points, r.trous, granularite);
        const Joints joints = joindre(r, points, *brute);
        r.eveille = comprimer(points, r.trous, r.usuel, joints.chutes);
        r.ajustement = ajusterDroite(r.eveille, granularite);
        if (r.ajustement) {
            // QUIRK: across a hole the counter's fall is known within the edges' doubt only: a joint offsets the line.
            // Each joint may offset the line awake by its doubt: the
            // slope's interval widens by as much over the window.
            Ajustement& a = *r.ajustement;
            a.incertitude.demiLargeur += joints.doute / (a.pente.fin - a.pente.debut);
        }
    }
    if (!r.ajustement) {
        // No hole, or too few changes awake to tell a drain: the readings as they come, holes and all.
        r.trous.clear();
        r.eveille.clear();
        r.ajustement = brute;
        if (!r.ajustement) {
            return r;
        }
        r.troncons = decouperEnPhases(points, granularite, *r.ajustement);
    }
    if (r.troncons.size() > 1) {
        moyenneDesPhases(*r.ajustement, r.troncons, r.trous);
    }
    return r;
}

// The jumps left out of the mean: between phases, or the one line's own.
std::vector<Recalibrage> sautsHorsDeLaMoyenne(const Ajuste& a)
{
    if (a.troncons.size() > 1 || !a.trous.empty()) {
        return sautsDesPhases(a.troncons, a.trous);
    }
    std::vector<Recalibrage> sauts;
    const Ajustement& j = *a.ajustement;
    if (j.droite.instantSaut && (j.stable || j.sautCompte != 0.0)) {
        sauts.push_back(Recalibrage{*j.droite.instantSaut, j.droite.saut});
    }
    return sauts;
}

// The phases, the jumps and the holes into the result, in its units; the
// line's times back on the readings' clock, sleep included.
void completerResultat(ResultatPrecis& resultat, Ajuste& a, const std::vector<Point>& points, const Comptage& c)
{
    std::vector<Recalibrage> sauts = sautsHorsDeLaMoyenne(a);
    if (!a.trous.empty()) {
        replacerDroite(a.ajustement->droite, a.trous, points, a.eveille);
    }
    decrireJauge(resultat, *a.ajustement, c);
    resultat.phases = phasesDe(a.troncons, c.facteur, resultat.pleine);
    for (Recalibrage& saut : sauts) {
        saut.brut = saut.valeur;
        saut.valeur *= c.facteur;
        resultat.recalibrages.push_back(saut);
    }
    for (const Trou& trou : a.trous) {
        Veille v = mesurerVeille(trou, points, a.troncons, *a.ajustement, a.usuel);
        chiffrerVeille(v, c.facteur, c.pleine);
        resultat.veilles.push_back(v);
    }
}

template <typename Source>
MesurePrecise mesurer(const Source& tous)
{
    Indices releves;
    if (const Refus refus = trierReleves(tous, releves); refus != Refus::aucun) {
        // QUIRK: some batteries give their percent and no counter at all: the percent's changes are the measurement.
        if (refus == Refus::sansCompteurs && releves.empty()) {
            return mesurerAuPourcentage(tous);
        }
        return impossible(refus);
    }
    const InstantsDeChangement changements = instantsDeChangement(tous, releves);
    if (changements.nombre < 2) {
        return impossible(Refus::tropPeuDeChangements);
    }
    Comptage c;
    if (const Refus refus = compter(tous, releves, changements, c); refus != Refus::aucun) {
        return impossible(refus);
    }
    const auto points = pointsDesReleves(tous, releves, c.volts, c.pleine);
    if (!points) {
        return impossible(Refus::sansDecharge);
    }
    // The step the batteries declare is in µWh: it bounds energy counters only.
    const double granularite = c.mode.energie && !c.mode.charge ? tous.granularite(releves.back()).value_or(0.0) : 0.0;
    Ajuste a = ajusterEveille(tous, releves, *points, granularite);
    if (!a.ajustement) {
        return impossible(Refus::tropPeuDeChangements);
    }
    if (a.ajustement->pente.parSeconde <= 0.0) {
        return impossible(Refus::sansDecharge);
    }
    enWattheures(c);
    const auto horloge = [&](double t) { return a.trous.empty() ? t : surLHorloge(t, *points, a.eveille, a.trous); };
    ResultatPrecis resultat = chiffrer(tous, releves, *a.ajustement, c, horloge(a.ajustement->pente.fin));
    resultat.autonomiePleine = resultat.pleine / resultat.puissance * 60.0;
    resultat.autonomieActuelle = resultat.actuelle / resultat.puissance * 60.0;
    switch (refusDesLimites(resultat)) {
        case Refus::horsLimites:
            return impossible(Refus::horsLimites, resultat.puissance, c.enEnergie);
        case Refus::autonomieHorsLimites:
            return impossible(Refus::autonomieHorsLimites, resultat.autonomiePleine);
        default:
            break;
    }
    bornerResultat(resultat, *a.ajustement);
    completerResultat(resultat, a, *points, c);
    return MesurePrecise{resultat, Refus::aucun, 0.0, c.enEnergie};
}

}  // namespace

MesurePrecise evaluerMesure(const std::vector<Releve>& tous)
{
    return mesurer(SourceReleves{tous});
}

MesurePrecise evaluerMesure(const JournalLu& journal, std::size_t nombre)
{
    return mesurer(SourceJournal{journal, nombre});
}

const std::vector<Veille>& veillesDe(const MesurePrecise& mesure)
{
    return mesure.resultat      ? mesure.resultat->veilles
           : mesure.pourcentage ? mesure.pourcentage->veilles
                                : mesure.veillesSeules;
}

bool precisionAtteinte(const MesurePrecise& mesure, double ecoule, double precision)
{
    constexpr double ecouleMin = 10.0;  // s
    if (mesure.pourcentage) {
        return ecoule >= ecouleMin && mesure.pourcentage->incertitude <= precision;
    }
    return ecoule >= ecouleMin && mesure.resultat && mesure.resultat->changements >= 2 &&
           mesure.resultat->incertitude <= precision;
}
