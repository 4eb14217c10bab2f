#include "mesure/usure.h"
#include "mesure/statistique.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace {

constexpr double joursParAn = 365.25;
constexpr double secondesParJour = 86400.0;
// A step is a change of the mean level over these many readings, this many
// times its noise and at least this many percent: a gauge's last digit
// flickering is no recalibration.
constexpr std::array<std::size_t, 2> fenetresSaut = {4, 16};
constexpr double seuilSautBruits = 5.0;
constexpr double sautMinimal = 1.0;
// The history cut into about these many stretches for the slope's interval,
// none shorter than a week.
constexpr std::array<double, 2> tronconsVises = {12.0, 7.0};
constexpr double joursParTroncon = 7.0;
// Far more recalibrations than any battery lives through: the search stops.
constexpr std::size_t maxSauts = 200;
// Past this, a date says nothing.
constexpr double horizonAns = 50.0;

// The place of the surest step in the residuals: where the mean of the few
// readings after differs from the mean of the few before by more than the
// noise allows and by more than a gauge's flicker; none when there is none.
std::optional<std::size_t> sautLePlusSur(const std::vector<double>& residus, const std::vector<std::size_t>& segment)
{
    const std::size_t n = residus.size();
    // The noise of one reading, from the changes between neighbours: a step
    // is one change among many, which the median leaves out.
    std::vector<double> changements;
    for (std::size_t i = 1; i < n; ++i) {
        if (segment[i] == segment[i - 1]) {
            changements.push_back(residus[i] - residus[i - 1]);
        }
    }
    const double centre = mediane(changements);
    std::vector<double> distances;
    std::transform(changements.begin(), changements.end(), std::back_inserter(distances),
                   [centre](double c) { return std::abs(c - centre); });
    const double bruit = std::max(1.4826 * mediane(distances) / std::sqrt(2.0), 1e-9);
    // How many readings each one has before it, and after, in its segment.
    std::vector<std::size_t> avant(n, 0);
    std::vector<std::size_t> apres(n, 0);
    for (std::size_t i = 1; i < n; ++i) {
        avant[i] = segment[i] == segment[i - 1] ? avant[i - 1] + 1 : 0;
    }
    for (std::size_t i = n - 1; i-- > 0;) {
        apres[i] = segment[i] == segment[i + 1] ? apres[i + 1] + 1 : 0;
    }
    std::vector<double> cumul(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        cumul[i + 1] = cumul[i] + residus[i];
    }
    const auto ecartA = [&cumul](std::size_t i, std::size_t w) {
        return (cumul[i + w] - cumul[i]) / static_cast<double>(w) - (cumul[i] - cumul[i - w]) / static_cast<double>(w);
    };
    std::optional<std::size_t> meilleur;
    double meilleurScore = seuilSautBruits;
    // A short window finds a large step close to another, a long one a small
    // step in much noise.
    for (const std::size_t fenetre : fenetresSaut) {
        for (std::size_t i = 1; i < n; ++i) {
            if (avant[i] == 0) {
                continue;  // already a step
            }
            const std::size_t w = std::min({fenetre, avant[i], apres[i - 1]});
            const double ecart = ecartA(i, w);
            const double score = std::abs(ecart) / (bruit * std::sqrt(2.0 / static_cast<double>(w)));
            if (std::abs(ecart) > sautMinimal && score > meilleurScore) {
                meilleur = i;
                meilleurScore = score;
            }
        }
    }
    return meilleur;
}

struct Ajustement {
    double pente = 0.0;
    double sxx = 0.0;
    std::vector<double> niveaux;
    std::vector<double> residus;
};

// One slope, one level per segment: the slope from the deviations to each
// segment's means.
Ajustement ajuster(const std::vector<double>& jours, const std::vector<double>& valeurs,
                   const std::vector<std::size_t>& segment)
{
    const std::size_t n = valeurs.size();
    const std::size_t k = segment.empty() ? 0 : segment.back() + 1;
    std::vector<double> somT(k, 0.0);
    std::vector<double> somY(k, 0.0);
    std::vector<double> nombre(k, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        somT[segment[i]] += jours[i];
        somY[segment[i]] += valeurs[i];
        nombre[segment[i]] += 1.0;
    }
    Ajustement a;
    double sxy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double dt = jours[i] - somT[segment[i]] / nombre[segment[i]];
        sxy += dt * (valeurs[i] - somY[segment[i]] / nombre[segment[i]]);
        a.sxx += dt * dt;
    }
    a.pente = a.sxx > 0.0 ? sxy / a.sxx : 0.0;
    for (std::size_t s = 0; s < k; ++s) {
        a.niveaux.push_back((somY[s] - a.pente * somT[s]) / nombre[s]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        a.residus.push_back(valeurs[i] - a.niveaux[segment[i]] - a.pente * jours[i]);
    }
    return a;
}

// What tells one battery from another under the same name, as last known:
// a reading that gives none of it leaves it as it was.
struct Identite {
    std::string serie;
    bool enCharge = false;
    std::optional<long long> origine;
};

// A reading that cannot be the same battery as the ones before.
bool autreBatterie(Identite& connue, const MesureUsure& m)
{
    const bool autre = (!connue.serie.empty() && !m.serie.empty() && connue.serie != m.serie) ||
                       connue.enCharge != m.enCharge || (connue.origine && m.origine && *connue.origine != *m.origine);
    if (autre) {
        connue = Identite{};
    }
    connue.serie = m.serie.empty() ? connue.serie : m.serie;
    connue.enCharge = m.enCharge;
    connue.origine = m.origine ? m.origine : connue.origine;
    return autre;
}

std::optional<std::int64_t> dateA(std::int64_t fin, double ecart, double perteParAn)
{
    if (!(perteParAn > 0.0) || ecart / perteParAn > horizonAns) {
        return std::nullopt;
    }
    return fin + static_cast<std::int64_t>(std::llround(ecart / perteParAn * joursParAn * secondesParJour));
}

UsureBatterie usureDe(const std::vector<MesureUsure>& vie)
{
    UsureBatterie u;
    const MesureUsure& derniere = vie.back();
    u.batterie = derniere.batterie;
    u.enCharge = derniere.enCharge;
    u.pleine = derniere.pleine;
    u.mesures = vie.size();
    u.debut = vie.front().instant;
    u.fin = derniere.instant;
    for (const MesureUsure& m : vie) {
        u.serie = m.serie.empty() ? u.serie : m.serie;
        u.origine = m.origine ? m.origine : u.origine;
        u.cycles = m.cycles ? m.cycles : u.cycles;
    }
    const double reference = static_cast<double>(u.origine ? *u.origine : vie.front().pleine);
    for (const MesureUsure& m : vie) {
        u.jours.push_back(static_cast<double>(m.instant - u.debut) / secondesParJour);
        u.valeurs.push_back(100.0 * static_cast<double>(m.pleine) / reference);
    }
    u.sante = u.valeurs.back();
    if (u.mesures >= mesuresMinTendance && u.jours.back() >= joursMinTendance) {
        u.ajustement = ajusterPente(u.jours, u.valeurs);
    }
    if (!u.ajustement.valable) {
        return u;
    }
    const PenteUsure& p = u.ajustement;
    u.tendance = true;
    u.sauts = p.sauts;
    u.sante = p.niveaux.back() + p.pente * u.jours.back();
    u.perte = -p.pente * joursParAn;
    u.perteMin = u.perte - p.demiLargeur * joursParAn;
    u.perteMax = u.perte + p.demiLargeur * joursParAn;
    if (u.origine && u.sante > 80.0) {
        const double ecart = u.sante - 80.0;
        u.date80 = dateA(u.fin, ecart, u.perte);
        if (u.date80) {
            u.date80Tot = dateA(u.fin, ecart, u.perteMax);
            u.date80Tard = dateA(u.fin, ecart, u.perteMin);
        }
    }
    return u;
}

// The slope, one level per segment, from the readings whose stretch is not
// sauf.
double penteSans(const std::vector<double>& jours, const std::vector<double>& valeurs,
                 const std::vector<std::size_t>& segment, const std::vector<long long>& troncon, long long sauf)
{
    const std::size_t k = segment.back() + 1;
    std::vector<double> somT(k, 0.0);
    std::vector<double> somY(k, 0.0);
    std::vector<double> nombre(k, 0.0);
    for (std::size_t i = 0; i < jours.size(); ++i) {
        if (troncon[i] != sauf) {
            somT[segment[i]] += jours[i];
            somY[segment[i]] += valeurs[i];
            nombre[segment[i]] += 1.0;
        }
    }
    double sxy = 0.0;
    double sxx = 0.0;
    for (std::size_t i = 0; i < jours.size(); ++i) {
        if (troncon[i] != sauf) {
            const double dt = jours[i] - somT[segment[i]] / nombre[segment[i]];
            sxy += dt * (valeurs[i] - somY[segment[i]] / nombre[segment[i]]);
            sxx += dt * dt;
        }
    }
    return sxx > 0.0 ? sxy / sxx : std::numeric_limits<double>::quiet_NaN();
}

// The 95 % half-width of the slope from the history cut into about nombre
// stretches of equal time (a week at least): the slope fitted again without
// each stretch in turn (the jackknife), whose spread tells how much one
// stretch moves it, and Student's t on the stretches' count. None under
// three stretches, or when leaving one out leaves no slope.
std::optional<double> parTroncons(const std::vector<double>& jours, const std::vector<double>& valeurs,
                                  const std::vector<std::size_t>& segment, double nombre)
{
    const double longueur = std::max(joursParTroncon, (jours.back() - jours.front()) / nombre);
    std::vector<long long> troncon;
    std::vector<long long> numeros;
    for (const double jour : jours) {
        troncon.push_back(static_cast<long long>(std::floor((jour - jours.front()) / longueur)));
        if (numeros.empty() || numeros.back() != troncon.back()) {
            numeros.push_back(troncon.back());
        }
    }
    const double g = static_cast<double>(numeros.size());
    if (g < 3.0) {
        return std::nullopt;
    }
    std::vector<double> pentes;
    for (const long long sauf : numeros) {
        pentes.push_back(penteSans(jours, valeurs, segment, troncon, sauf));
        if (!std::isfinite(pentes.back())) {
            return std::nullopt;
        }
    }
    const double penteMoyenne = std::accumulate(pentes.begin(), pentes.end(), 0.0) / g;
    const double carres = std::accumulate(
        pentes.begin(), pentes.end(), 0.0,
        [penteMoyenne](double somme, double pente) { return somme + (pente - penteMoyenne) * (pente - penteMoyenne); });
    return quantileStudent(g - 1.0) * std::sqrt(carres * (g - 1.0) / g);
}

}  // namespace

PenteUsure ajusterPente(const std::vector<double>& jours, const std::vector<double>& valeurs)
{
    PenteUsure p;
    const std::size_t n = valeurs.size();
    if (n < 3 || jours.size() != n) {
        return p;
    }
    // Steps added one at a time, the most certain first, each on the
    // residuals of the line fitted with the steps found so far: a step hides
    // the next one less once it is taken out, and a gap of weeks, whose wear
    // adds up, is not taken for one since the slope is out of the residuals.
    std::vector<std::size_t> segment(n, 0);
    Ajustement a = ajuster(jours, valeurs, segment);
    for (std::size_t saut = 0; saut < std::min(n / 4, maxSauts); ++saut) {
        const auto coupure = sautLePlusSur(a.residus, segment);
        if (!coupure) {
            break;
        }
        for (std::size_t i = *coupure; i < n; ++i) {
            ++segment[i];
        }
        ++p.sauts;
        a = ajuster(jours, valeurs, segment);
    }
    const double libertes = static_cast<double>(n) - static_cast<double>(segment.back() + 1) - 1.0;
    if (libertes < 1.0 || !(a.sxx > 0.0)) {
        return p;
    }
    const std::size_t k = segment.back() + 1;
    // The slope's interval from stretches of the history, each taken as one
    // independent piece: a gauge that wanders for days, or a step too small
    // to be found, makes the readings of a stretch err together, which no
    // count of readings hides. Stretches of two lengths, the wider interval
    // kept: long ones see a slow wander, short ones are many enough for
    // their spread to be known.
    double largeurTroncons = 0.0;
    for (const double nombre : tronconsVises) {
        const auto demi = parTroncons(jours, valeurs, segment, nombre);
        if (!demi) {
            return p;
        }
        largeurTroncons = std::max(largeurTroncons, *demi);
    }
    // The residuals' correlation from one reading to the next, for the
    // variance of the readings themselves: fewer independent readings than
    // their count says.
    double residus = 0.0;
    double produits = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        residus += a.residus[i] * a.residus[i];
        if (i + 1 < n && segment[i + 1] == segment[i]) {
            produits += a.residus[i] * a.residus[i + 1];
        }
    }
    const double correlation = residus > 0.0 ? std::clamp(produits / residus, 0.0, 0.95) : 0.0;
    const double inflation = (1.0 + correlation) / (1.0 - correlation);
    const double effectifs = std::max(1.0, static_cast<double>(n) / inflation - static_cast<double>(k) - 1.0);
    const double parLecture = quantileStudent(effectifs) * std::sqrt(residus / libertes * inflation / a.sxx);
    p.valable = true;
    p.pente = a.pente;
    // The wider of the two: each misses what the other sees.
    p.demiLargeur = std::max(largeurTroncons, parLecture);
    p.segment = std::move(segment);
    p.niveaux = std::move(a.niveaux);
    return p;
}

std::vector<UsureBatterie> analyserUsure(const std::vector<MesureUsure>& mesures)
{
    // Each name's readings in time order, the file's order kept for equal
    // times; names in the order they first come.
    std::unordered_map<std::string, std::size_t> places;
    std::vector<std::vector<MesureUsure>> parNom;
    for (const MesureUsure& m : mesures) {
        const auto [place, nouveau] = places.try_emplace(m.batterie, parNom.size());
        if (nouveau) {
            parNom.emplace_back();
        }
        parNom[place->second].push_back(m);
    }
    std::vector<UsureBatterie> resultat;
    for (std::vector<MesureUsure>& siennes : parNom) {
        std::stable_sort(siennes.begin(), siennes.end(),
                         [](const MesureUsure& a, const MesureUsure& b) { return a.instant < b.instant; });
        // The last battery under that name, from the reading where it came.
        std::size_t debut = 0;
        Identite connue{siennes.front().serie, siennes.front().enCharge, siennes.front().origine};
        for (std::size_t i = 1; i < siennes.size(); ++i) {
            if (autreBatterie(connue, siennes[i])) {
                debut = i;
            }
        }
        const std::vector<MesureUsure> vie(siennes.begin() + static_cast<std::ptrdiff_t>(debut), siennes.end());
        UsureBatterie u = usureDe(vie);
        if (debut > 0) {
            u.remplaceeLe = vie.front().instant;
        }
        resultat.push_back(std::move(u));
    }
    return resultat;
}
