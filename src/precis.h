#pragma once

#include <optional>
#include <vector>

#include "batterie.h"

// One reading reduced to what the estimator needs: when, and the counter.
struct Point {
    double instant;   // seconds
    double compteur;  // µWh or µAh
};

// The counter's fall over the window between its first and last change.
struct Pente {
    double debut;       // seconds, the first reading at which the counter changed
    double fin;         // seconds, the last reading at which it changed
    double parSeconde;  // fall per second (positive while discharging)
};

// Gauges update in steps every few seconds, so raw differences of readings
// taken every second are off by up to one update at each end: the window
// runs between change points only. nullopt with fewer than two changes.
std::optional<Pente> penteExtremites(const std::vector<Point>& points);
// The same window, the slope of a least-squares line through the change points.
std::optional<Pente> penteMoindresCarres(const std::vector<Point>& points);

// Result of the precise measurement, in Wh and W, or in Ah and A when the
// batteries count charge and give no voltage.
struct ResultatPrecis {
    bool enEnergie = true;
    double consomme = 0.0;            // Wh or Ah over the window
    double fenetre = 0.0;             // seconds
    double puissance = 0.0;           // W or A
    double actuelle = 0.0;            // Wh or Ah held at the end of the window
    double pleine = 0.0;              // Wh or Ah at the last full charge
    std::optional<double> origine;    // Wh or Ah when new
    std::optional<long long> cycles;  // above 0
    double autonomiePleine = 0.0;     // minutes
    double autonomieActuelle = 0.0;   // minutes
};

// Why there is no result.
enum class Refus {
    aucun,
    secteur,               // on mains at some reading
    sansCompteurs,         // no energy or charge counter, or units that change
    sansDecharge,          // a battery charging or full, or a counter that rose
    tropPeuDeChangements,  // fewer than two changes of the counter
    horsLimites,           // a power no laptop draws: a broken gauge
};

struct MesurePrecise {
    std::optional<ResultatPrecis> resultat;
    Refus refus = Refus::aucun;   // set when there is no result
    double puissanceRefusee = 0;  // W, with horsLimites
};

// The precise measurement from the readings taken during the load: a pure
// function, so that synthetic readings can drive it.
MesurePrecise evaluerMesure(const std::vector<Releve>& releves);
