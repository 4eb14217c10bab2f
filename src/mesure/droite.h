#pragma once

#include <optional>
#include <vector>

// The fitted line of a discharge and the holes it goes across, shared by
// the counters' measurement and the percent's.

// One reading reduced to what the estimator needs: when, and the counter.
struct Point {
    double instant;   // seconds
    double compteur;  // µWh or µAh
};

// Where the readings resume after a hole: the line was fitted as if each
// hole had lasted one usual interval, with the counter's fall across it
// taken out. From the resume on, the line is that much later and lower.
struct Reprise {
    double avant = 0.0;    // seconds: the last reading before the hole
    double instant = 0.0;  // the first one after it
    double temps = 0.0;    // seconds left out of the line's time, this hole and those before
    double chute = 0.0;    // the counter's fall left out, likewise
};

// The fitted line itself, in the points' unit: the one line that the
// measurement, the log's analysis and its chart all use. A gauge that
// recalibrated shows the same slope on either side of its jump; across a
// hole, the line awake goes on from where the readings resume.
struct Droite {
    double debut = 0.0;  // seconds, first and last change point
    double fin = 0.0;
    double pente = 0.0;                 // fall per second
    double niveau = 0.0;                // the line's counter at debut
    std::optional<double> instantSaut;  // the first change point after a recalibration
    double saut = 0.0;                  // how far the line stands higher from then on (negative: lower)
    std::vector<Reprise> reprises;      // in the order of the holes
};

// The counter the line gives at t seconds (on the readings' clock, sleep
// included); inside a hole, the line awake before it.
double surLaDroite(const Droite& droite, double t);

// A stretch between two readings during which the machine slept (or the
// sampler saw nothing for far longer than usual): a hole, measured apart.
struct Veille {
    double debut = 0.0;     // seconds: the reading before it
    double fin = 0.0;       // the reading after it
    double consomme = 0.0;  // Wh or Ah: the counter's fall across it
    double consommeMin = 0.0;
    double consommeMax = 0.0;
    double puissance = 0.0;  // W or A over the hole
    double puissanceMin = 0.0;
    double puissanceMax = 0.0;
    double incertitude = 0.0;       // half-width, in % of the power
    double pourcentParHeure = 0.0;  // of the full charge; 0 when it is unknown
    double pourcentParHeureMin = 0.0;
    double pourcentParHeureMax = 0.0;
    bool chiffree = true;  // false: the percent alone, no full capacity; what it drained is unknown
};
