#include "mesure/phases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "mesure/sommes.h"

namespace {

// A uniform error's width squared is twelve times its variance: the noise
// seen weighs as the step and the sampling interval do.
constexpr double largeurUniforme = 12.0;

// The change points among the readings, and the sums from the first, for
// any stretch's own line.
struct Decoupage {
    const std::vector<Point>& points;
    double granularite = 0.0;
    std::vector<std::uint32_t> indices;  // of the change points among the readings
    // The sums over the first k change points, kept every pas of them only
    // (reperes[j] over the first j × pas): a month of changes would take
    // hundreds of megabytes of them, and the cuts are sought every pas.
    std::size_t pas = 1;
    std::vector<Sommes> reperes;
};

double instantDe(const Decoupage& d, std::size_t k)
{
    return d.points[d.indices[k]].instant;
}

// The change point k as the sums take it: from the first.
Point relatif(const Decoupage& d, std::size_t k)
{
    return Point{instantDe(d, k) - instantDe(d, 0), d.points[d.indices[k]].compteur - d.points[d.indices[0]].compteur};
}

// The sums over the first k change points: from the mark before, added
// on in order, the same to the bit as a running sum from the first.
Sommes cumul(const Decoupage& d, std::size_t k)
{
    Sommes s = d.reperes[k / d.pas];
    for (std::size_t i = k / d.pas * d.pas; i < k; ++i) {
        s.ajouter(relatif(d, i));
    }
    return s;
}

// A stretch of change points [debut, fin) fitted on the readings from the
// one before its first change to its last change.
std::optional<Ajustement> ajusterEntre(const Decoupage& d, std::size_t debut, std::size_t fin)
{
    const auto premier = d.points.begin() + static_cast<std::ptrdiff_t>(d.indices[debut]) - 1;
    const auto dernier = d.points.begin() + static_cast<std::ptrdiff_t>(d.indices[fin - 1]) + 1;
    return ajusterDroite(std::span<const Point>(premier, dernier), d.granularite);
}

// What a stretch's own line leaves unexplained, from the sums up to its ends.
double coutEntre(const Sommes& avantDebut, const Sommes& avantFin)
{
    const Sommes s = avantFin.moins(avantDebut);
    return s.sxx() > 0.0 ? std::max(0.0, s.syy() - s.sxy() * s.sxy() / s.sxx()) : 0.0;
}

double coutEntre(const Decoupage& d, std::size_t debut, std::size_t fin)
{
    return coutEntre(cumul(d, debut), cumul(d, fin));
}

void sommerDepuisLePremier(Decoupage& d, std::size_t pas)
{
    const std::size_t n = d.indices.size();
    d.pas = pas;
    d.reperes.assign(n / pas + 1, Sommes{});
    Sommes s;
    for (std::size_t k = 0; k < n; ++k) {
        s.ajouter(relatif(d, k));
        if ((k + 1) % pas == 0) {
            d.reperes[(k + 1) / pas] = s;
        }
    }
}

// Optimal partitioning (with PELT's pruning): the cuts that minimise the
// stretches' misfit plus a penalty for each, every stretch at least
// longueurMin long. A steady stretch prunes nothing, so on a long log the
// cuts are first sought every pasDeCoupe change points. Empty when no
// partition holds.
std::vector<std::size_t> partitionner(const Decoupage& d, double penalite, double longueurMin, std::size_t pasDeCoupe)
{
    const std::size_t n = d.indices.size();
    const double infini = std::numeric_limits<double>::infinity();
    std::vector<double> meilleur(n + 1, infini);
    std::vector<std::size_t> precedent(n + 1, 0);
    meilleur[0] = -penalite;
    std::vector<std::size_t> candidats{0};
    for (std::size_t fin = 1; fin <= n; ++fin) {
        if (fin % pasDeCoupe != 0 && fin != n) {
            continue;
        }
        const auto assezLong = [&](std::size_t debut) {
            return instantDe(d, fin - 1) - instantDe(d, debut) >= longueurMin;
        };
        for (const std::size_t debut : candidats) {
            if (!assezLong(debut)) {
                continue;
            }
            const double total = meilleur[debut] + coutEntre(d, debut, fin) + penalite;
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
            return assezLong(debut) && meilleur[debut] + coutEntre(d, debut, fin) > meilleur[fin];
        });
        candidats.push_back(fin);
    }
    std::vector<std::size_t> coupures;
    if (meilleur[n] == infini) {
        return coupures;
    }
    for (std::size_t fin = n; fin > 0; fin = precedent[fin]) {
        coupures.push_back(fin);
    }
    std::reverse(coupures.begin(), coupures.end());
    return coupures;
}

// Each cut moved to its best place between its neighbours, within
// pasDeCoupe change points of where the coarse search put it.
void affinerCoupures(const Decoupage& d, std::vector<std::size_t>& coupures, double longueurMin, std::size_t pasDeCoupe)
{
    for (std::size_t i = 0; i + 1 < coupures.size(); ++i) {
        const std::size_t avant = i == 0 ? 0 : coupures[i - 1];
        const std::size_t apres = coupures[i + 1];
        const Sommes jusquAvant = cumul(d, avant);
        const Sommes jusquApres = cumul(d, apres);
        std::size_t mieux = coupures[i];
        const Sommes jusquIci = cumul(d, mieux);
        double coutMin = coutEntre(jusquAvant, jusquIci) + coutEntre(jusquIci, jusquApres);
        std::size_t k = coupures[i] > pasDeCoupe ? coupures[i] - pasDeCoupe : 1;
        // The sums up to k, carried along as k moves on.
        for (Sommes jusquK = cumul(d, k); k <= coupures[i] + pasDeCoupe && k < apres;
             jusquK.ajouter(relatif(d, k)), ++k) {
            if (k <= avant || instantDe(d, k - 1) - instantDe(d, avant) < longueurMin ||
                instantDe(d, apres - 1) - instantDe(d, k) < longueurMin) {
                continue;
            }
            if (const double c = coutEntre(jusquAvant, jusquK) + coutEntre(jusquK, jusquApres); c < coutMin) {
                coutMin = c;
                mieux = k;
            }
        }
        coupures[i] = mieux;
    }
}

// A stretch of change points [debut, fin) and its own line, fitted on the
// readings from the one before its first change to its last change.
struct Morceau {
    std::size_t debut = 0;
    std::size_t fin = 0;
    Ajustement ajustement;
    bool agite = false;  // the drain changed within it faster than a phase can last
};

bool serecouvrent(const Ajustement& a, const Ajustement& b)
{
    return std::abs(a.pente.parSeconde - b.pente.parSeconde) <= a.incertitude.demiLargeur + b.incertitude.demiLargeur;
}

// The pair of neighbours that may draw the same and lie closest; none when
// no two overlap.
std::optional<std::size_t> voisinsLesPlusProches(const std::vector<Morceau>& morceaux)
{
    std::optional<std::size_t> proche;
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
    return proche;
}

// Each stretch fitted, and neighbours that may draw the same made one
// phase, the closest pair first; false when a stretch cannot be fitted.
bool fusionnerVoisins(const Decoupage& d, const std::vector<std::size_t>& coupures, std::vector<Morceau>& morceaux)
{
    std::size_t debut = 0;
    for (const std::size_t fin : coupures) {
        const auto ajustement = ajusterEntre(d, debut, fin);
        if (!ajustement) {
            return false;
        }
        morceaux.push_back(Morceau{debut, fin, *ajustement});
        debut = fin;
    }
    while (morceaux.size() > 1) {
        const auto proche = voisinsLesPlusProches(morceaux);
        if (!proche) {
            break;
        }
        const auto ajustement = ajusterEntre(d, morceaux[*proche].debut, morceaux[*proche + 1].fin);
        if (!ajustement) {
            return false;
        }
        morceaux[*proche] = Morceau{morceaux[*proche].debut, morceaux[*proche + 1].fin, *ajustement};
        morceaux.erase(morceaux.begin() + static_cast<std::ptrdiff_t>(*proche) + 1);
    }
    return true;
}

// QUIRK: energy derived from charge x a voltage that wanders: the counter moves by noise at every reading.
// How far a change point strays by noise alone, as a standard deviation,
// from the data: the second differences of the counter about the mean
// drain, whose median absolute value is 1.65 standard deviations of
// independent noise. A change of drain moves one of them only, and a
// steady slope none.
double bruitDuCompteur(const Decoupage& d, double parSeconde)
{
    const std::size_t n = d.indices.size();
    const auto ecart = [&](std::size_t k) {
        const Point& a = d.points[d.indices[k - 1]];
        const Point& b = d.points[d.indices[k]];
        return b.compteur - a.compteur + parSeconde * (b.instant - a.instant);
    };
    std::vector<double> secondes;
    secondes.reserve(n);
    for (std::size_t k = 2; k < n; ++k) {
        secondes.push_back(std::abs(ecart(k) - ecart(k - 1)));
    }
    constexpr double medianeAbsolue = 1.652;  // sqrt(6) x 0.6745
    return mediane(std::move(secondes)) / medianeAbsolue;
}

// QUIRK: a drain that alternates faster than a phase can last (a load by turns every minute or so).
// A stretch shorter than a phase can meaningfully last, or that no line
// holds, is no steady phase: its neighbours of the same kind make one stretch
// with them, whose power is its mean, said unsteady. False when a stretch
// cannot be fitted.
bool reunirLesAgites(const Decoupage& d, std::vector<Morceau>& morceaux, double longueurMin)
{
    const auto agite = [&](const Morceau& m) {
        return m.agite || !m.ajustement.stable || instantDe(d, m.fin - 1) - instantDe(d, m.debut) < longueurMin;
    };
    std::vector<Morceau> reunis;
    for (const Morceau& m : morceaux) {
        if (!agite(m)) {
            reunis.push_back(m);
            continue;
        }
        if (!reunis.empty() && reunis.back().agite) {
            reunis.back().fin = m.fin;
        } else {
            reunis.push_back(Morceau{m.debut, m.fin, m.ajustement, true});
        }
    }
    for (Morceau& m : reunis) {
        if (!m.agite) {
            continue;
        }
        const auto ajustement = ajusterEntre(d, m.debut, m.fin);
        if (!ajustement) {
            return false;
        }
        m.ajustement = *ajustement;
    }
    morceaux = std::move(reunis);
    return true;
}

// A phase ends where the next begins: halfway between their change points.
std::vector<Troncon> enTroncons(const Decoupage& d, const std::vector<Morceau>& morceaux, double retard)
{
    const std::size_t n = d.indices.size();
    std::vector<Troncon> phases;
    for (std::size_t i = 0; i < morceaux.size(); ++i) {
        const Morceau& m = morceaux[i];
        const double avant = i == 0 ? instantDe(d, 0) : (instantDe(d, m.debut - 1) + instantDe(d, m.debut)) / 2.0;
        const double apres =
            i + 1 == morceaux.size() ? instantDe(d, n - 1) : (instantDe(d, m.fin - 1) + instantDe(d, m.fin)) / 2.0;
        // The drain changed between two change points, seen up to a sampling interval late.
        const double flou = i == 0 ? 0.0 : instantDe(d, m.debut) - instantDe(d, m.debut - 1) + retard;
        phases.push_back(Troncon{avant, apres, m.ajustement, flou, m.agite});
    }
    return phases;
}

}  // namespace

std::vector<Troncon> decouperEnPhases(const std::vector<Point>& points, double granularite, const Ajustement& toute)
{
    // QUIRK: the drain changes on the way (the screen dims, turbo then throttling): one line per steady stretch.
    Decoupage d{points, granularite, {}, 1, {}};
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].compteur != points[i - 1].compteur) {
            d.indices.push_back(static_cast<std::uint32_t>(i));
        }
    }
    const std::size_t n = d.indices.size();
    const auto entier = [&]() {
        return std::vector<Troncon>{Troncon{instantDe(d, 0), instantDe(d, n - 1), toute, 0.0, !toute.stable}};
    };
    if (toute.stable || n < 2) {
        return entier();
    }
    // What a point strays by on a steady drain: its step and one sampling
    // interval, or the counter's own noise where that is more. A cut must
    // explain far more than that, many times over.
    const double pas = toute.incertitude.pas;
    const double retard = retardDEchantillonnage(points);
    const double glisse = toute.pente.parSeconde * retard;
    const double bruit = bruitDuCompteur(d, toute.pente.parSeconde);
    const double penalite =
        3.0 * std::log(static_cast<double>(n)) * std::max(pas * pas + glisse * glisse, largeurUniforme * bruit * bruit);
    // A phase means something when it lasts a minute and a half and ten
    // updates. The cuts are sought at half that, so that a drain that
    // changes about as often is seen to and is not cut where it is not.
    constexpr double dureeMin = 90.0;  // s
    constexpr double misesAJourMin = 10.0;
    const double longueurMin = std::max(dureeMin, misesAJourMin * toute.incertitude.periode);
    const double longueurDeCoupe = longueurMin / 2.0;
    if (instantDe(d, n - 1) - instantDe(d, 0) < 2.0 * longueurMin) {
        return entier();
    }
    constexpr std::size_t coupesMax = 1000;
    const std::size_t pasDeCoupe = (n + coupesMax - 1) / coupesMax;
    sommerDepuisLePremier(d, pasDeCoupe);
    std::vector<std::size_t> coupures = partitionner(d, penalite, longueurDeCoupe, pasDeCoupe);
    if (coupures.empty()) {
        return entier();
    }
    affinerCoupures(d, coupures, longueurDeCoupe, pasDeCoupe);
    d.reperes = {};  // the stretches' own lines need no sums
    std::vector<Morceau> morceaux;
    if (!fusionnerVoisins(d, coupures, morceaux) || !reunirLesAgites(d, morceaux, longueurMin) ||
        morceaux.size() == 1) {
        return entier();
    }
    return enTroncons(d, morceaux, retard);
}
