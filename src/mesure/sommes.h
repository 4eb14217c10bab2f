#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "mesure/precis.h"
#include "mesure/statistique.h"

// What the line through the change points and the cutting into phases both
// need: sums over a run of change points, a median, the sampler's lateness.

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

// A change is seen at the first reading after it: up to one sampling
// interval late, the usual one between readings.
inline double retardDEchantillonnage(std::span<const Point> points)
{
    std::vector<double> echantillonnage;
    echantillonnage.reserve(points.size());
    for (std::size_t i = 1; i < points.size(); ++i) {
        echantillonnage.push_back(points[i].instant - points[i - 1].instant);
    }
    return mediane(std::move(echantillonnage));
}
