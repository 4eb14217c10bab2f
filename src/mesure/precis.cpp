#include "mesure/precis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <ranges>

#include "batterie/grandeurs.h"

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

// Student's t at 97.5 % for nu degrees of freedom: the two-sided 95 % quantile.
double quantileStudent(double nu)
{
    constexpr std::array<double, 30> table{12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
                                           2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
                                           2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
    const auto entier = static_cast<std::size_t>(std::max(1.0, std::floor(nu)));
    if (entier <= table.size()) {
        return table.at(entier - 1);
    }
    return 1.96 + 2.4 / nu;  // within 0.002 beyond 30
}

double mediane(std::vector<double> valeurs)
{
    if (valeurs.empty()) {
        return 0.0;
    }
    const auto milieu = valeurs.begin() + static_cast<std::ptrdiff_t>(valeurs.size() / 2);
    std::nth_element(valeurs.begin(), milieu, valeurs.end());
    return *milieu;
}

// How the readings count: which units, and whether a voltage turns the
// charge into energy.
struct Mode {
    bool energie = false;  // some batteries count energy
    bool charge = false;   // some count charge
};

Mode modeDe(const Releve& r)
{
    return Mode{r.energie.has_value(), r.charge.has_value()};
}

bool lisible(const Releve& r)
{
    return (r.energie || r.charge) && (!r.energie || r.energie->pleine > 0.0) && (!r.charge || r.charge->pleine > 0.0);
}

double compteur(const Releve& r, double volts)
{
    return *compteurUnique(r, volts);
}

// Mean voltage of the batteries that count charge over the readings between
// debut and fin, in µV; nullopt when one of them gives none.
std::optional<double> tensionMoyenne(const std::vector<const Releve*>& releves, double debut, double fin)
{
    const auto dansLaFenetre = [debut, fin](const Releve* r) { return !(r->instant < debut || r->instant > fin); };
    const auto tension = [](const Releve* r) {
        return !r->tensionCharge || *r->tensionCharge <= 0 ? std::nullopt : r->tensionCharge;
    };
    return moyenne(releves | std::views::filter(dansLaFenetre), tension, SiAbsent::renoncer);
}

}  // namespace

bool remonteeReelle(double plusBas, double valeur, double pleine)
{
    return valeur - plusBas > remonteeToleree * pleine;
}

std::optional<double> compteurUnique(const Releve& r, double volts)
{
    if (r.energie && r.charge) {
        return r.energie->maintenant + energieDe(r.charge->maintenant, volts);
    }
    if (r.energie || r.charge) {
        return r.energie ? r.energie->maintenant : r.charge->maintenant;
    }
    return std::nullopt;
}

double surLaDroite(const Droite& droite, double t)
{
    const double saut = droite.instantSaut && t >= *droite.instantSaut ? droite.saut : 0.0;
    return droite.niveau - droite.pente * (t - droite.debut) + saut;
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

// Sums over a run of change points, for a line fitted through them.
struct Sommes {
    double n = 0, t = 0, c = 0, tt = 0, tc = 0, cc = 0;

    void ajouter(const Point& p)
    {
        n += 1;
        t += p.instant;
        c += p.compteur;
        tt += p.instant * p.instant;
        tc += p.instant * p.compteur;
        cc += p.compteur * p.compteur;
    }
    Sommes moins(const Sommes& o) const { return {n - o.n, t - o.t, c - o.c, tt - o.tt, tc - o.tc, cc - o.cc}; }
    // Centred: about the run's own means.
    double sxx() const { return n > 0 ? tt - t * t / n : 0.0; }
    double sxy() const { return n > 0 ? tc - t * c / n : 0.0; }
    double syy() const { return n > 0 ? cc - c * c / n : 0.0; }
};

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
bool sautFranc(const std::vector<Point>& changements, const std::vector<Sommes>& cumul, std::size_t coupure, double pas,
               double retard)
{
    const Sommes tout = cumul.back();
    const Sommes avant = cumul[coupure];
    const Sommes apres = tout.moins(avant);
    const double pente = (avant.sxy() + apres.sxy()) / (avant.sxx() + apres.sxx());
    const double saut =
        (apres.c / apres.n - pente * apres.t / apres.n) - (avant.c / avant.n - pente * avant.t / avant.n);
    std::vector<double> ecarts;
    for (std::size_t i = 1; i < changements.size(); ++i) {
        ecarts.push_back(changements[i].compteur - changements[i - 1].compteur -
                         pente * (changements[i].instant - changements[i - 1].instant));
    }
    const double auPassage = ecarts[coupure - 1];
    return std::abs(auPassage - mediane(ecarts)) >= 0.5 * std::abs(saut) &&
           std::abs(auPassage) > pas + std::abs(pente) * retard;
}

}  // namespace

std::optional<Ajustement> ajusterDroite(const std::vector<Point>& points, double granularite)
{
    // Change points are taken relative to the first, so that sums of
    // squares keep their precision with counters in the tens of millions.
    auto changements = pointsDeChangement(points);
    if (changements.size() < 2) {
        return std::nullopt;
    }
    const Point origine = changements.front();
    std::transform(changements.begin(), changements.end(), changements.begin(), [&origine](const Point& p) {
        return Point{p.instant - origine.instant, p.compteur - origine.compteur};
    });
    const std::size_t n = changements.size();
    std::vector<Sommes> cumul(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        cumul[i + 1] = cumul[i];
        cumul[i + 1].ajouter(changements[i]);
    }
    const Sommes tout = cumul[n];
    if (tout.sxx() <= 0.0) {
        return std::nullopt;
    }
    const double pas = std::max(pasCommun(changements), granularite);
    // A change is seen at the first reading after it: up to one sampling
    // interval late.
    std::vector<double> echantillonnage;
    for (std::size_t i = 1; i < points.size(); ++i) {
        echantillonnage.push_back(points[i].instant - points[i - 1].instant);
    }
    const double retard = mediane(echantillonnage);
    const auto residus = [](double sxx, double sxy, double syy) { return syy - sxy * sxy / sxx; };
    double sxx = tout.sxx();
    double sxy = tout.sxy();
    double ssr = residus(sxx, sxy, tout.syy());
    std::size_t niveaux = 1;

    // A gauge that recalibrates shows its counter elsewhere from then on:
    // one slope, one level on either side. The jump is kept, whichever its
    // direction, when it explains far more than the scatter does.
    std::size_t coupure = 0;
    // A level needs a few changes of its own: fitted through two, it would
    // take a short burst at the start for a jump.
    constexpr std::size_t coteMin = 3;
    if (n >= 2 * coteMin) {
        double meilleur = ssr;
        for (std::size_t k = coteMin; k + coteMin <= n; ++k) {
            const Sommes avant = cumul[k];
            const Sommes apres = tout.moins(cumul[k]);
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
        constexpr double significatif = 20.0;  // F with one and n - 3 degrees of freedom, far beyond chance
        const double libres = static_cast<double>(n) - 3.0;
        const bool tranche = meilleur > 0.0 ? (ssr - meilleur) / (meilleur / libres) > significatif : ssr > 0.0;
        if (coupure > 0 && tranche && sautFranc(changements, cumul, coupure, pas, retard)) {
            const Sommes avant = cumul[coupure];
            const Sommes apres = tout.moins(cumul[coupure]);
            sxx = avant.sxx() + apres.sxx();
            sxy = avant.sxy() + apres.sxy();
            ssr = std::max(meilleur, 0.0);
            niveaux = 2;
        } else {
            coupure = 0;
        }
    }

    Ajustement ajustement;
    ajustement.pente = Pente{origine.instant, origine.instant + changements.back().instant, -sxy / sxx};
    const double parSeconde = ajustement.pente.parSeconde;
    // Each level is where its run's mean point puts it, on the common slope.
    const auto niveauDe = [parSeconde](const Sommes& s) { return s.c / s.n + parSeconde * s.t / s.n; };
    Droite& droite = ajustement.droite;
    droite.debut = ajustement.pente.debut;
    droite.fin = ajustement.pente.fin;
    droite.pente = parSeconde;
    droite.niveau = origine.compteur + niveauDe(coupure > 0 ? cumul[coupure] : tout);
    if (coupure > 0) {
        droite.instantSaut = origine.instant + changements[coupure].instant;
        droite.saut = niveauDe(tout.moins(cumul[coupure])) - niveauDe(cumul[coupure]);
    }
    Incertitude& incertitude = ajustement.incertitude;
    incertitude.changements = n;
    std::vector<double> intervalles;
    for (std::size_t i = 1; i < n; ++i) {
        intervalles.push_back(changements[i].instant - changements[i - 1].instant);
    }
    incertitude.pas = pas;
    incertitude.periode = mediane(intervalles);

    // The scatter seen about the line, pooled with what one step and one
    // sampling interval alone scatter a point by (uniform errors: width
    // squared over 12), the latter weighed as a few points' worth.
    constexpr double poidsAPriori = 2.0;
    const double aPriori = (incertitude.pas * incertitude.pas + parSeconde * retard * parSeconde * retard) / 12.0;
    const double libertes = static_cast<double>(n) - 1.0 - static_cast<double>(niveaux) + poidsAPriori;
    // The step also biases the line. The level's fall per update is rarely a
    // whole number of steps, so the rounding error drifts along the window:
    // while every change has the same size and comes after the same time, it
    // may have drifted by up to one step over the window, all of it in the
    // slope. Each change of another size or interval marks one wrap of that
    // drift, seen; the line averages over the wraps.
    std::map<long long, int> tailles;
    std::map<long long, int> durees;
    for (std::size_t i = 1; i < n; ++i) {
        ++tailles[std::llround(std::abs(changements[i].compteur - changements[i - 1].compteur) / incertitude.pas)];
        ++durees[std::llround((changements[i].instant - changements[i - 1].instant) / std::max(retard, 1e-3))];
    }
    const auto habituels = [n](const std::map<long long, int>& comptes) {
        int plus = 0;
        for (const auto& [valeur, nombre] : comptes) {
            plus = std::max(plus, nombre);
        }
        return static_cast<double>(n - 1) - plus;
    };
    const double replis = std::max(habituels(tailles), habituels(durees));
    const double fenetre = changements.back().instant;
    // The first wrap seen may lie at an end of the window, where the line
    // gains little from it: only the others count, and a margin of 3/4 on the
    // worst case holds the bias of gauges that fall 2.9 steps an update.
    constexpr double margeDeRepliement = 1.75;
    const double repliement = margeDeRepliement * incertitude.pas / (fenetre * std::max(1.0, replis - 1.0));

    // A gauge's clock is not the sampler's: each change is seen up to one
    // sampling interval late, and where the two clocks beat that lateness
    // drifts along the window, all of it in the slope until it wraps. A wrap
    // shows as an interval off the usual one only where every update shows
    // (steps far finer than a change); otherwise the step's own wraps hide it.
    std::vector<double> tailleDesChangements;
    for (std::size_t i = 1; i < n; ++i) {
        tailleDesChangements.push_back(std::abs(changements[i].compteur - changements[i - 1].compteur));
    }
    const bool chaqueMiseAJour = pas < 0.25 * mediane(tailleDesChangements);
    const double replisDHorloge = chaqueMiseAJour ? habituels(durees) : 0.0;
    const double horloge = std::abs(parSeconde) * retard / (fenetre * std::max(1.0, replisDHorloge - 1.0));

    // What the line leaves unexplained, point after point. Residuals that
    // follow one another (a gauge whose clock beats against the sampler's,
    // a drift) are worth fewer points than they number: their share of the
    // variance counts as many times more.
    double carres = 0.0;
    double produits = 0.0;
    double precedent = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double ecart =
            origine.compteur + changements[i].compteur - surLaDroite(droite, origine.instant + changements[i].instant);
        carres += ecart * ecart;
        produits += i > 0 ? ecart * precedent : 0.0;
        precedent = ecart;
    }
    constexpr double correlationMax = 0.96;
    const double correlation = carres > 0.0 ? std::clamp(produits / carres, 0.0, correlationMax) : 0.0;
    const double inflation = (1.0 + correlation) / (1.0 - correlation);
    const double varianceCorrigee = (std::max(ssr, 0.0) * inflation + poidsAPriori * aPriori) / libertes;
    const double statistiqueCorrigee = quantileStudent(libertes) * std::sqrt(varianceCorrigee / sxx);
    incertitude.demiLargeur =
        std::sqrt(statistiqueCorrigee * statistiqueCorrigee + repliement * repliement + horloge * horloge);
    // A fall that lies in a few changes at an end of the window may as well
    // be a burst of drain as a recalibration: its size widens the interval.
    // No burst makes a counter rise.
    constexpr std::size_t coteSur = 5;
    if (coupure > 0 && droite.saut < 0.0 && std::min(coupure, n - coupure) < coteSur) {
        ajustement.sautDouteux = droite.saut;
        incertitude.demiLargeur += std::abs(droite.saut) / fenetre;
    }

    // A drain that changed is no line: far more scatter than the step and
    // the timing give, and scatter that drifts. Its mean is then what the
    // counters say was used over the time, bounded by a step and a
    // sampling interval at either end, or by the scatter between
    // neighbouring changes where that is wider.
    constexpr double dispersionStable = 4.0;
    const double dispersion =
        std::max(ssr, 0.0) / std::max(1.0, static_cast<double>(n) - 1.0 - static_cast<double>(niveaux));
    ajustement.stable = !(dispersion > dispersionStable * aPriori && correlation > 0.5);
    if (!ajustement.stable) {
        // On a drain that bends, a bend can pass for a jump: one no larger
        // than two updates' worth is left in, and its size widens the interval.
        const double franc = 2.0 * (pas + std::abs(parSeconde) * incertitude.periode);
        (std::abs(droite.saut) > franc ? ajustement.sautCompte : ajustement.sautDouteux) = droite.saut;
        const double chute = changements.front().compteur - changements.back().compteur + ajustement.sautCompte;
        const double moyenne = chute / fenetre;
        double carresVoisins = 0.0;
        for (std::size_t i = 1; i < n; ++i) {
            const double v = changements[i].compteur - changements[i - 1].compteur +
                             moyenne * (changements[i].instant - changements[i - 1].instant);
            carresVoisins += v * v;
        }
        const double ecartType = std::sqrt(carresVoisins / static_cast<double>(n - 1));
        const double borne = pas + moyenne * retard;
        ajustement.pente.parSeconde = moyenne;
        incertitude.demiLargeur = (std::max(borne, 1.96 * ecartType) + std::abs(ajustement.sautDouteux)) / fenetre;
    }
    return ajustement;
}

namespace {

// A stretch of change points [debut, fin) and its own line, fitted on the
// readings from the one before its first change to its last change.
struct Morceau {
    std::size_t debut = 0;
    std::size_t fin = 0;
    Ajustement ajustement;
};

bool serecouvrent(const Ajustement& a, const Ajustement& b)
{
    return std::abs(a.pente.parSeconde - b.pente.parSeconde) <= a.incertitude.demiLargeur + b.incertitude.demiLargeur;
}

}  // namespace

std::vector<Troncon> decouperEnPhases(const std::vector<Point>& points, double granularite, const Ajustement& toute)
{
    std::vector<std::size_t> indices;  // of the change points among the readings
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].compteur != points[i - 1].compteur) {
            indices.push_back(i);
        }
    }
    const std::size_t n = indices.size();
    const auto instant = [&](std::size_t k) { return points[indices[k]].instant; };
    const auto ajuster = [&](std::size_t debut, std::size_t fin) {
        const auto premier = points.begin() + static_cast<std::ptrdiff_t>(indices[debut] - 1);
        const auto dernier = points.begin() + static_cast<std::ptrdiff_t>(indices[fin - 1] + 1);
        return ajusterDroite(std::vector<Point>(premier, dernier), granularite);
    };
    const auto entier = [&]() { return std::vector<Troncon>{Troncon{instant(0), instant(n - 1), toute}}; };
    if (toute.stable || n < 2) {
        return entier();
    }

    // Sums of the change points from the first, for any stretch's own line.
    std::vector<Sommes> cumul(n + 1);
    for (std::size_t k = 0; k < n; ++k) {
        cumul[k + 1] = cumul[k];
        cumul[k + 1].ajouter(Point{instant(k) - instant(0), points[indices[k]].compteur - points[indices[0]].compteur});
    }
    const auto cout = [&cumul](std::size_t debut, std::size_t fin) {
        const Sommes s = cumul[fin].moins(cumul[debut]);
        return s.sxx() > 0.0 ? std::max(0.0, s.syy() - s.sxy() * s.sxy() / s.sxx()) : 0.0;
    };
    // What a point strays by on a steady drain: its step and one sampling
    // interval. A cut must explain far more than that, many times over.
    std::vector<double> echantillonnage;
    for (std::size_t i = 1; i < points.size(); ++i) {
        echantillonnage.push_back(points[i].instant - points[i - 1].instant);
    }
    const double pas = toute.incertitude.pas;
    const double retard = mediane(echantillonnage);
    const double glisse = toute.pente.parSeconde * retard;
    const double penalite = 3.0 * std::log(static_cast<double>(n)) * (pas * pas + glisse * glisse);
    constexpr double dureeMin = 60.0;  // s
    constexpr double misesAJourMin = 10.0;
    const double longueurMin = std::max(dureeMin, misesAJourMin * toute.incertitude.periode);

    // Optimal partitioning (with PELT's pruning): the cuts that minimise the
    // stretches' misfit plus a penalty for each, every stretch at least
    // longueurMin long. A steady stretch prunes nothing, so on a long log the
    // cuts are first sought every pasDeCoupe change points, then each is
    // moved to its best place between its neighbours.
    if (instant(n - 1) - instant(0) < 2.0 * longueurMin) {
        return entier();
    }
    constexpr std::size_t coupesMax = 1000;
    const std::size_t pasDeCoupe = (n + coupesMax - 1) / coupesMax;
    const double infini = std::numeric_limits<double>::infinity();
    std::vector<double> meilleur(n + 1, infini);
    std::vector<std::size_t> precedent(n + 1, 0);
    meilleur[0] = -penalite;
    std::vector<std::size_t> candidats{0};
    for (std::size_t fin = 1; fin <= n; ++fin) {
        if (fin % pasDeCoupe != 0 && fin != n) {
            continue;
        }
        const auto assezLong = [&](std::size_t debut) { return instant(fin - 1) - instant(debut) >= longueurMin; };
        for (const std::size_t debut : candidats) {
            if (!assezLong(debut)) {
                continue;
            }
            const double total = meilleur[debut] + cout(debut, fin) + penalite;
            if (total < meilleur[fin]) {
                meilleur[fin] = total;
                precedent[fin] = debut;
            }
        }
        if (meilleur[fin] == infini) {
            continue;
        }
        // A start that already costs more than the best here never wins later.
        std::erase_if(candidats, [&](std::size_t debut) {
            return assezLong(debut) && meilleur[debut] + cout(debut, fin) > meilleur[fin];
        });
        candidats.push_back(fin);
    }
    if (meilleur[n] == infini) {
        return entier();
    }
    std::vector<std::size_t> coupures;
    for (std::size_t fin = n; fin > 0; fin = precedent[fin]) {
        coupures.push_back(fin);
    }
    std::reverse(coupures.begin(), coupures.end());
    for (std::size_t i = 0; i + 1 < coupures.size(); ++i) {
        const std::size_t avant = i == 0 ? 0 : coupures[i - 1];
        const std::size_t apres = coupures[i + 1];
        std::size_t mieux = coupures[i];
        double coutMin = cout(avant, mieux) + cout(mieux, apres);
        for (std::size_t k = coupures[i] > pasDeCoupe ? coupures[i] - pasDeCoupe : 1;
             k <= coupures[i] + pasDeCoupe && k < apres; ++k) {
            if (k <= avant || instant(k - 1) - instant(avant) < longueurMin ||
                instant(apres - 1) - instant(k) < longueurMin) {
                continue;
            }
            if (const double c = cout(avant, k) + cout(k, apres); c < coutMin) {
                coutMin = c;
                mieux = k;
            }
        }
        coupures[i] = mieux;
    }
    std::vector<Morceau> morceaux;
    std::size_t debut = 0;
    for (const std::size_t fin : coupures) {
        const auto ajustement = ajuster(debut, fin);
        if (!ajustement) {
            return entier();
        }
        morceaux.push_back(Morceau{debut, fin, *ajustement});
        debut = fin;
    }
    // Neighbours that may draw the same are one phase: the closest pair first.
    while (morceaux.size() > 1) {
        std::size_t proche = morceaux.size();
        double ecartMin = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < morceaux.size(); ++i) {
            const Ajustement& a = morceaux[i].ajustement;
            const Ajustement& b = morceaux[i + 1].ajustement;
            const double somme = a.incertitude.demiLargeur + b.incertitude.demiLargeur;
            const double ecart = std::abs(a.pente.parSeconde - b.pente.parSeconde) / std::max(somme, 1e-12);
            if (serecouvrent(a, b) && ecart < ecartMin) {
                ecartMin = ecart;
                proche = i;
            }
        }
        if (proche == morceaux.size()) {
            break;
        }
        const auto ajustement = ajuster(morceaux[proche].debut, morceaux[proche + 1].fin);
        if (!ajustement) {
            return entier();
        }
        morceaux[proche] = Morceau{morceaux[proche].debut, morceaux[proche + 1].fin, *ajustement};
        morceaux.erase(morceaux.begin() + static_cast<std::ptrdiff_t>(proche) + 1);
    }
    // A phase ends where the next begins: halfway between their change points.
    std::vector<Troncon> phases;
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        const Morceau& m = morceaux[i];
        const double avant = i == 0 ? instant(0) : (instant(m.debut - 1) + instant(m.debut)) / 2.0;
        const double apres = i + 1 == morceaux.size() ? instant(n - 1) : (instant(m.fin - 1) + instant(m.fin)) / 2.0;
        // The drain changed between two change points, seen up to a sampling interval late.
        const double flou = i == 0 ? 0.0 : instant(m.debut) - instant(m.debut - 1) + retard;
        phases.push_back(Troncon{avant, apres, m.ajustement, flou});
    }
    return phases;
}

MesurePrecise evaluerMesure(const std::vector<Releve>& tous)
{
    if (std::any_of(tous.begin(), tous.end(), [](const Releve& r) { return r.surSecteur; })) {
        return impossible(Refus::secteur);
    }
    // A read that failed says nothing; the others are the measurement.
    std::vector<const Releve*> releves;
    for (const auto& releve : tous) {
        if (releve.seCharge) {
            return impossible(Refus::sansDecharge);
        }
        if (lisible(releve)) {
            releves.push_back(&releve);
        }
    }
    if (releves.empty()) {
        return impossible(tous.empty() ? Refus::tropPeuDeChangements : Refus::sansCompteurs);
    }
    const Mode mode = modeDe(*releves.front());
    if (std::any_of(releves.begin(), releves.end(), [&mode](const Releve* r) {
            const Mode autre = modeDe(*r);
            return autre.energie != mode.energie || autre.charge != mode.charge;
        })) {
        return impossible(Refus::sansCompteurs);
    }
    const bool mixte = mode.energie && mode.charge;

    // Where the counters changed, in their own units: a voltage that moves
    // changes nothing there.
    const auto change = [](const Releve* a, const Releve* b) {
        return (a->energie && a->energie->maintenant != b->energie->maintenant) ||
               (a->charge && a->charge->maintenant != b->charge->maintenant);
    };
    std::vector<double> changements;
    for (std::size_t i = 1; i < releves.size(); ++i) {
        if (change(releves[i], releves[i - 1])) {
            changements.push_back(releves[i]->instant);
        }
    }
    if (changements.size() < 2) {
        return impossible(Refus::tropPeuDeChangements);
    }
    // One voltage for the whole window: only charge that left the batteries counts.
    const auto tension = mode.charge ? tensionMoyenne(releves, changements.front(), changements.back()) : std::nullopt;
    if (mixte && !tension) {
        return impossible(Refus::sansCompteurs);
    }
    const double volts = tension.value_or(0.0);
    const Releve& dernier = *releves.back();
    const double pleine = (dernier.energie ? dernier.energie->pleine : 0.0) +
                          (dernier.charge ? dernier.charge->pleine * (mixte ? depuisMicro(volts) : 1.0) : 0.0);
    std::vector<Point> points;
    double plusBas = 0.0;
    for (std::size_t i = 0; i < releves.size(); ++i) {
        const double valeur = compteur(*releves[i], volts);
        // Some batteries say "Unknown" while they discharge, and gauges
        // tick up by a step now and then: only a larger rise refuses.
        plusBas = i == 0 ? valeur : std::min(plusBas, valeur);
        if (remonteeReelle(plusBas, valeur, pleine)) {
            return impossible(Refus::sansDecharge);
        }
        points.push_back(Point{releves[i]->instant, valeur});
    }
    // The step the batteries declare is in µWh: it bounds energy counters only.
    const double granularite = mode.energie && !mode.charge ? dernier.granularite.value_or(0.0) : 0.0;
    auto ajustement = ajusterDroite(points, granularite);
    if (!ajustement) {
        return impossible(Refus::tropPeuDeChangements);
    }
    const std::vector<Troncon> troncons = decouperEnPhases(points, granularite, *ajustement);
    if (troncons.size() > 1) {
        // The mean of a drain that changed is the energy used over the time;
        // a recalibration a phase's own line found moves no energy. On a short
        // phase a bend can pass for a jump: one no larger than two updates'
        // worth is left in, and its size widens the interval.
        double sauts = 0.0;
        double douteux = 0.0;
        for (const Troncon& troncon : troncons) {
            const Ajustement& a = troncon.ajustement;
            const double franc = 2.0 * (a.incertitude.pas + a.pente.parSeconde * a.incertitude.periode);
            if (a.stable && std::abs(a.droite.saut) > franc) {
                sauts += a.droite.saut;
            } else {
                douteux += std::abs(a.droite.saut);
            }
        }
        const double fenetre = ajustement->pente.fin - ajustement->pente.debut;
        ajustement->pente.parSeconde += (sauts - ajustement->sautCompte) / fenetre;
        ajustement->incertitude.demiLargeur += (douteux - std::abs(ajustement->sautDouteux)) / fenetre;
    }
    const Pente* pente = &ajustement->pente;
    const Incertitude& incertitude = ajustement->incertitude;
    if (pente->parSeconde <= 0.0) {
        return impossible(Refus::sansDecharge);
    }

    // At the last change: what the battery held when the window closed.
    const auto apres =
        std::find_if(releves.begin(), releves.end(), [&pente](const Releve* r) { return r->instant > pente->fin; });
    const Releve& finFenetre = **std::prev(apres);
    // Charge alone becomes energy with the mean voltage over the window;
    // without a voltage the figures stay in charge.
    double facteur = 1.0 / microParUnite;  // to Wh or Ah
    const bool enEnergie = mode.energie || tension.has_value();
    if (!mode.energie && tension) {
        facteur *= depuisMicro(volts);
    }
    ResultatPrecis resultat;
    resultat.enEnergie = enEnergie;
    resultat.fenetre = pente->fin - pente->debut;
    resultat.puissance = parHeure(pente->parSeconde) * facteur;
    resultat.consomme = pente->parSeconde * resultat.fenetre * facteur;
    resultat.actuelle = compteur(finFenetre, volts) * facteur;
    resultat.pleine = pleine * facteur;
    const auto origineDe = [](const std::optional<Compteurs>& c) {
        return c ? c->origine : std::optional<double>(0.0);
    };
    const auto origineEnergie = origineDe(dernier.energie);
    const auto origineCharge = origineDe(dernier.charge);
    if (origineEnergie && origineCharge) {
        const double origine = *origineEnergie + *origineCharge * (mixte ? depuisMicro(volts) : 1.0);
        if (origine > 0.0) {
            resultat.origine = origine * facteur;
        }
    }
    if (dernier.cycles && *dernier.cycles > 0) {
        resultat.cycles = dernier.cycles;
    }
    const bool dansLesLimites = enEnergie ? resultat.puissance >= puissanceMin && resultat.puissance <= puissanceMax
                                          : resultat.puissance >= courantMin && resultat.puissance <= courantMax;
    if (!dansLesLimites) {
        return impossible(Refus::horsLimites, resultat.puissance, enEnergie);
    }
    resultat.autonomiePleine = resultat.pleine / resultat.puissance * 60.0;
    resultat.autonomieActuelle = resultat.actuelle / resultat.puissance * 60.0;
    if (resultat.autonomiePleine < autonomieMin || resultat.autonomiePleine > autonomieMax) {
        return impossible(Refus::autonomieHorsLimites, resultat.autonomiePleine);
    }

    const double relative = std::min(incertitude.demiLargeur / pente->parSeconde, 1.0);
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
    resultat.periodeJauge = incertitude.periode;
    resultat.reguliere = ajustement->stable;
    resultat.pasJauge = incertitude.pas * (enEnergie && !mode.energie ? depuisMicro(volts) : 1.0);
    resultat.compteursGrossiers = incertitude.pas >= pasGrossier * pleine;
    resultat.changements = incertitude.changements;
    resultat.droite = ajustement->droite;
    resultat.tension = tension;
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
        phase.autonomiePleine = phase.puissance > 0.0 ? resultat.pleine / phase.puissance * 60.0 : 0.0;
        phase.droite = a.droite;
        resultat.phases.push_back(phase);
    }
    return MesurePrecise{resultat, Refus::aucun, 0.0, enEnergie};
}

bool precisionAtteinte(const MesurePrecise& mesure, double ecoule, double precision)
{
    constexpr double ecouleMin = 10.0;  // s
    return ecoule >= ecouleMin && mesure.resultat && mesure.resultat->changements >= 2 &&
           mesure.resultat->incertitude <= precision;
}
