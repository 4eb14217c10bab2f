#pragma once

#include <vector>

#include "mesure/precis.h"

// The fewest stretches of steady drain that explain the counter: each lasts
// at least a minute and a half and ten updates, and neighbours whose
// intervals overlap are one; a drain that changes faster than that is one
// stretch, agite. A steady discharge is one stretch. toute is the line through all
// of them, as ajusterDroite gives it.
struct Troncon {
    double debut = 0.0;
    double fin = 0.0;
    Ajustement ajustement;
    double flou = 0.0;   // s: how far the true start may lie from debut
    bool agite = false;  // the drain changed within it faster than a phase can last: its power is the mean
};
std::vector<Troncon> decouperEnPhases(const std::vector<Point>& points, double granularite, const Ajustement& toute);
