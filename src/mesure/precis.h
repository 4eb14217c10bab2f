#pragma once

#include <optional>
#include <span>
#include <vector>

#include "batterie/batterie.h"
#include "mesure/droite.h"
#include "mesure/pourcentage.h"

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

// How far the slope may be off: a 95 % interval from what was observed.
struct Incertitude {
    double demiLargeur = 0.0;  // on the fall per second, in the points' unit
    double pas = 0.0;          // the counter's smallest step seen (or declared), in the points' unit
    double periode = 0.0;      // seconds, the usual interval between its changes
    std::size_t changements = 0;
};

struct Ajustement {
    Pente pente;  // the steady drain, or the mean of one that changed
    Incertitude incertitude;
    Droite droite;
    bool stable = true;  // one steady drain explains the readings
    // Without: the jump taken out of the mean, or left in and widening its interval.
    double sautCompte = 0.0;
    double sautDouteux = 0.0;
};

// The stretches of steady drain, decouperEnPhases: in mesure/phases.h.

// The line the precise measurement draws through the change points, and its
// 95 % interval. A gauge that holds its counter between updates and then
// shows it elsewhere at once (higher or lower) has recalibrated: the line
// keeps one slope on either side of the jump. The interval pools the scatter of the change points about the
// line with what the gauge's step and the sampling's timing alone would
// scatter them by, so that three points on a line by chance are not taken for
// certainty. granularite, when above 0, is the step the battery declares.
// nullopt with fewer than two changes.
std::optional<Ajustement> ajusterDroite(std::span<const Point> points, double granularite);

// Result of the precise measurement, in Wh and W, or in Ah and A when the
// batteries count charge and give no voltage.
// One stretch of steady drain in a discharge whose drain changed.
struct Phase {
    double debut = 0.0;  // seconds
    double fin = 0.0;
    double puissance = 0.0;  // W, or A without energy
    double puissanceMin = 0.0;
    double puissanceMax = 0.0;
    double incertitude = 0.0;      // half-width, in % of the power
    double consomme = 0.0;         // Wh or Ah over the phase
    double autonomiePleine = 0.0;  // minutes, a full battery at that drain
    Droite droite;                 // its own line, in the counters' units
    bool reguliere = true;         // false: the drain changed within it faster than a phase can last; its mean
};

// A jump of the gauge that no drain explains, left out of the mean.
struct Recalibrage {
    double instant = 0.0;  // seconds: the first change point after it
    double valeur = 0.0;   // Wh or Ah, negative when the counter fell
    double brut = 0.0;     // the same in the counters' own unit, µWh or µAh
};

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
    // The 95 % interval.
    double incertitude = 0.0;  // half-width, in % of the power
    double puissanceMin = 0.0;
    double puissanceMax = 0.0;
    double autonomiePleineMin = 0.0;
    double autonomiePleineMax = 0.0;
    double autonomieActuelleMin = 0.0;
    double autonomieActuelleMax = 0.0;
    double periodeJauge = 0.0;        // seconds between the counter's changes, about
    double pasJauge = 0.0;            // its smallest step, in µWh (µAh without energy)
    bool compteursGrossiers = false;  // that step is 1 % of the full capacity or more
    bool reguliere = true;            // one steady drain explains the readings; else puissance is their mean
    std::size_t changements = 0;      // change points the line went through
    Droite droite;                    // in µWh, or µAh without energy counters
    std::optional<double> tension;    // µV: the one voltage that turned a charge into energy
    std::vector<Phase> phases;        // the stretches of steady drain, two or more when it changed
    std::vector<Veille> veilles;      // the holes; puissance is then the drain awake
    std::vector<Recalibrage> recalibrages;
};

// Why there is no result.
enum class Refus {
    aucun,
    secteur,               // on mains at some reading
    sansCompteurs,         // no energy or charge counter, or units that change
    sansDecharge,          // a battery charging or full, or a counter that rose
    tropPeuDeChangements,  // fewer than two changes of the counter
    horsLimites,           // a power (or current) no laptop draws: a broken gauge
    autonomieHorsLimites,  // a life no battery has at full load
    pourcentageImmobile,   // no counter, and a percent that changed too seldom
};

struct MesurePrecise {
    std::optional<ResultatPrecis> resultat;
    Refus refus = Refus::aucun;  // set when there is no result
    double valeurRefusee = 0;    // W, A or minutes: what horsLimites and autonomieHorsLimites refused
    bool enEnergie = true;       // the unit of valeurRefusee with horsLimites: W, else A
    // No counter at all: the drain as the percent tells it, in place of resultat.
    std::optional<ResultatPourcentage> pourcentage = std::nullopt;
    // The percent alone, changed too seldom awake to tell the drain there:
    // the holes the machine slept through, measured all the same.
    std::vector<Veille> veillesSeules = {};
};

// The holes a measurement found: the counters', the percent's, or those
// measured without a drain awake.
const std::vector<Veille>& veillesDe(const MesurePrecise& mesure);

// A counter that rises by less than this share of the full capacity while
// the batteries discharge is the gauge's noise (a voltage that moves, a
// recalibration), not a charge: the live measurement and a log's analysis
// both go by it.
bool remonteeReelle(double plusBas, double valeur, double pleine);

// The counter of one reading as one number: energy plus charge at volts (µV)
// when the batteries count both, the one counter otherwise; nullopt without
// counters.
std::optional<double> compteurUnique(const Releve& releve, double volts);
std::optional<double> compteurUnique(const std::optional<Compteurs>& energie, const std::optional<Compteurs>& charge,
                                     double volts);

// The precise measurement from all the readings taken during the load: a pure
// function, so that synthetic readings can drive it. Readings without
// counters (a failed read) are skipped.
MesurePrecise evaluerMesure(const std::vector<Releve>& tous);

// True when the measurement is sure enough to end the test: precision (in %)
// reached by the interval's half-width, after at least 10 s and two changes.
bool precisionAtteinte(const MesurePrecise& mesure, double ecoule, double precision);
