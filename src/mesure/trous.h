#pragma once

#include <cstddef>
#include <vector>

#include "mesure/droite.h"
#include "mesure/phases.h"

// The holes of a discharge, where the machine slept: the readings squeezed
// as if it had not, the line put back on the log's clock, the phases of
// each awake stretch, and what each hole drained.

// A hole between points[indice - 1] and points[indice]: the machine slept
// there, or the sampler saw nothing for far longer than usual.
struct Trou {
    std::size_t indice = 0;
    double debut = 0.0;  // seconds, the reading before it
    double fin = 0.0;    // the reading after it
};

// The readings as if the machine had never slept: each hole becomes one
// usual interval, and the counter's fall across it is taken out (chutes,
// where given; else the readings' own), so that one line through them is
// the drain awake.
std::vector<Point> comprimer(const std::vector<Point>& points, const std::vector<Trou>& trous, double usuel,
                             const std::vector<double>& chutes = {});

// An instant of the readings without their holes, back on the log's clock.
double surLHorloge(double t, const std::vector<Point>& points, const std::vector<Point>& eveille,
                   const std::vector<Trou>& trous);

// A line fitted on the readings without their holes, back on the log's
// clock, with where it resumes after each hole.
void replacerDroite(Droite& d, const std::vector<Trou>& trous, const std::vector<Point>& points,
                    const std::vector<Point>& eveille);

// Each stretch awake on its own: no phase runs across a hole.
std::vector<Troncon> phasesEveillees(const std::vector<Point>& points, const std::vector<Trou>& trous,
                                     double granularite);

// A hole's energy is the fall across it of the lines awake on either side,
// each taken at the hole's edge: a gauge shows its level an update late,
// its line does not. Each line's level is known to a step, and the machine
// drained awake between the reading and the moment it slept or woke (one
// sampling interval at most): these, added, bound the truth. Without a
// line on a side, the counter there, an update late at most.
Veille mesurerVeille(const Trou& trou, const std::vector<Point>& points, const std::vector<Troncon>& troncons,
                     const Ajustement& toute, double usuel);

// Its figures in Wh or Ah, W or A, and % of full an hour.
void chiffrerVeille(Veille& v, double facteur, double pleine);
