#pragma once

#include <vector>

#include "mesure/precis.h"

// The fewest stretches of steady drain that explain the counter: each lasts
// at least a minute and ten updates, and neighbours whose intervals overlap
// are one. A steady discharge is one stretch. toute is the line through all
// of them, as ajusterDroite gives it.
struct Troncon {
    double debut = 0.0;
    double fin = 0.0;
    Ajustement ajustement;
    double flou = 0.0;  // s: how far the true start may lie from debut
};
std::vector<Troncon> decouperEnPhases(const std::vector<Point>& points, double granularite, const Ajustement& toute);
