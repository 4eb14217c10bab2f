// The holes of a discharge, where the machine slept.
#include "mesure/trous.h"

#include <algorithm>
#include <optional>

#include "batterie/grandeurs.h"

// The readings as if the machine had never slept: each hole becomes one
// usual interval, and the counter's fall across it is taken out (chutes,
// where given; else the readings' own), so that one line through them is
// the drain awake.
std::vector<Point> comprimer(const std::vector<Point>& points, const std::vector<Trou>& trous, double usuel,
                             const std::vector<double>& chutes)
{
    std::vector<Point> eveille(points);
    double temps = 0.0;
    double chute = 0.0;
    std::size_t k = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (k < trous.size() && trous[k].indice == i) {
            temps += points[i].instant - points[i - 1].instant - usuel;
            chute += k < chutes.size() ? chutes[k] : points[i - 1].compteur - points[i].compteur;
            ++k;
        }
        eveille[i] = Point{points[i].instant - temps, points[i].compteur + chute};
    }
    return eveille;
}

// An instant of the readings without their holes, back on the log's clock.
double surLHorloge(double t, const std::vector<Point>& points, const std::vector<Point>& eveille,
                   const std::vector<Trou>& trous)
{
    // The last hole before t, in the order they come.
    const auto trou =
        std::find_if(trous.rbegin(), trous.rend(), [&](const Trou& x) { return eveille[x.indice].instant <= t; });
    return trou == trous.rend() ? t : t + points[trou->indice].instant - eveille[trou->indice].instant;
}

// A line fitted on the readings without their holes, back on the log's
// clock, with where it resumes after each hole.
void replacerDroite(Droite& d, const std::vector<Trou>& trous, const std::vector<Point>& points,
                    const std::vector<Point>& eveille)
{
    const auto horloge = [&](double t) { return surLHorloge(t, points, eveille, trous); };
    d.debut = horloge(d.debut);
    d.fin = horloge(d.fin);
    if (d.instantSaut) {
        d.instantSaut = horloge(*d.instantSaut);
    }
    for (const Trou& trou : trous) {
        const std::size_t i = trou.indice;
        d.reprises.push_back(Reprise{trou.debut, trou.fin, points[i].instant - eveille[i].instant,
                                     eveille[i].compteur - points[i].compteur});
    }
}

// Each stretch awake on its own: no phase runs across a hole.
std::vector<Troncon> phasesEveillees(const std::vector<Point>& points, const std::vector<Trou>& trous,
                                     double granularite)
{
    std::vector<Troncon> troncons;
    std::size_t debut = 0;
    for (std::size_t k = 0; k <= trous.size(); ++k) {
        const std::size_t fin = k < trous.size() ? trous[k].indice : points.size();
        const std::vector<Point> etendue(points.begin() + static_cast<std::ptrdiff_t>(debut),
                                         points.begin() + static_cast<std::ptrdiff_t>(fin));
        if (const auto toute = ajusterDroite(etendue, granularite)) {
            std::vector<Troncon> ici = decouperEnPhases(etendue, granularite, *toute);
            // Awake up to the hole and from it: the phases reach its edges.
            if (k > 0) {
                ici.front().debut = trous[k - 1].fin;
            }
            if (k < trous.size()) {
                ici.back().fin = trous[k].debut;
            }
            troncons.insert(troncons.end(), ici.begin(), ici.end());
        }
        debut = fin;
    }
    return troncons;
}

// A hole's energy is the fall across it of the lines awake on either side,
// each taken at the hole's edge: a gauge shows its level an update late,
// its line does not. Each line's level is known to a step, and the machine
// drained awake between the reading and the moment it slept or woke (one
// sampling interval at most): these, added, bound the truth. Without a
// line on a side, the counter there, an update late at most.
Veille mesurerVeille(const Trou& trou, const std::vector<Point>& points, const std::vector<Troncon>& troncons,
                     const Ajustement& toute, double usuel)
{
    const Troncon* avant = nullptr;
    const Troncon* apres = nullptr;
    // Only the phases that reach the hole: a stretch without a line of its
    // own leaves that side to the counter.
    for (const Troncon& t : troncons) {
        if (t.fin == trou.debut) {
            avant = &t;
        }
        if (t.debut == trou.fin) {
            apres = &t;
        }
    }
    const double pas = toute.incertitude.pas;
    const double periode = toute.incertitude.periode;
    const auto drain = [&toute](const Troncon* t) {
        return std::max(t != nullptr ? t->ajustement.pente.parSeconde : toute.pente.parSeconde, 0.0);
    };
    const double haut =
        avant != nullptr ? surLaDroite(avant->ajustement.droite, trou.debut) : points[trou.indice - 1].compteur;
    const double bas =
        apres != nullptr ? surLaDroite(apres->ajustement.droite, trou.fin) : points[trou.indice].compteur;
    // A line's slope is known within its interval: at its stretch's edge,
    // half the stretch away from its middle, its level is off by as much.
    const auto bord = [](const Troncon* t) {
        return t != nullptr ? t->ajustement.incertitude.demiLargeur * (t->fin - t->debut) / 2.0 : 0.0;
    };
    const double demi = 2.0 * pas + drain(avant) * (usuel + (avant != nullptr ? 0.0 : periode)) +
                        drain(apres) * (usuel + (apres != nullptr ? 0.0 : periode)) + bord(avant) + bord(apres);
    const double chute = haut - bas;
    Veille v;
    v.debut = trou.debut;
    v.fin = trou.fin;
    v.consomme = chute;
    v.consommeMin = std::max(chute - demi, 0.0);
    v.consommeMax = chute + demi;
    return v;
}

// Its figures in Wh or Ah, W or A, and % of full an hour.
void chiffrerVeille(Veille& v, double facteur, double pleine)
{
    const double duree = v.fin - v.debut;
    const double demi = v.consommeMax - v.consomme;
    v.incertitude = v.consomme > 0.0 ? 100.0 * demi / v.consomme : 100.0;
    const auto pourcentParHeure = [&](double consomme) {
        return pleine > 0.0 ? 100.0 * consomme / pleine * 3600.0 / duree : 0.0;
    };
    v.pourcentParHeure = pourcentParHeure(v.consomme);
    v.pourcentParHeureMin = pourcentParHeure(v.consommeMin);
    v.pourcentParHeureMax = pourcentParHeure(v.consommeMax);
    v.consomme *= facteur;
    v.consommeMin *= facteur;
    v.consommeMax *= facteur;
    v.puissance = debitMoyen(v.consomme, duree);
    v.puissanceMin = debitMoyen(v.consommeMin, duree);
    v.puissanceMax = debitMoyen(v.consommeMax, duree);
}
