#pragma once

#include <cstdint>
#include <vector>

#include "batterie/batterie.h"

// What the gauge counts.
enum class Unite { energie, charge };

// The ways real fuel gauges misbehave, one model each; doc/methode.md
// ("Gauge quirks and where they are handled") names the code that copes
// with each and the tests that run it.
enum class Defaut {
    aucun,             // ideal steps
    pourcentage,       // counters that are the percent in disguise: a step of 1 % of full
    tensionBruitee,    // energy derived from charge x a voltage that moves +-15 mV each reading
    recalibrage,       // one upward recalibration of a few steps
    irreguliere,       // updates 3 to 25 s apart, at random
    lectureRatee,      // a read that fails now and then
    tensionQuiBaisse,  // counts charge while the voltage sags 5 % over two minutes
    deuxBatteries,     // a second battery, empty, beside the one that drains
    recalibrageBas,    // one downward recalibration, by 0.5 % of full at 50 s
    changeDeRegime,    // the drain falls from its rate to 8/15 of it at bascule (the screen dims)
    rafale,            // turbo at 1.5 times the rate, then throttled to 0.75 times it from bascule / 2
    controleur,        // an embedded controller polls the gauge every 1 s on a clock of its own, and shows what it got
    alternance,        // the drain alternates between 0.7 and 1.3 times the rate every 61 s (3.5 and 6.5 W at 5 W)
    publicationTardive,  // a thread publishes the gauge, sleeping 1 s after each publication, each late by 0 to 120 ms
    veille,              // the machine sleeps from bascule for dureeVeille s: no reading, the drain at facteurVeille
    jaugeFigee,          // after unplugging, the counter holds its first value until figee s, then catches up
    pourcentageSeul,     // a battery that gives its whole percent and no counter (nor voltage)
};

// From depuis (s) on, the drain is facteur times the gauge's rate.
struct Regime {
    double depuis = 0.0;
    double facteur = 1.0;
};

// A battery drained at a steady rate whose gauge, like a real one, updates
// every periode seconds (the first at phase) and shows the level rounded down
// to its step, with one of the faults above: the one model of a gauge that
// the unit tests, the benchmark and the simulated battery of the black-box
// tests share (the last through the C functions below).
struct JaugeSimulee {
    double pleine = 50e6;     // µWh or µAh
    double depart = 30e6;     // true level at t = 0
    double parSeconde = 0.0;  // fall, µ-units per second
    double pas = 10e3;        // the gauge's step
    double periode = 2.0;     // seconds between its updates
    double phase = 0.7;       // its first update after t = 0
    Unite unite = Unite::energie;
    double tension = 12e6;  // µV
    Defaut defaut = Defaut::aucun;
    std::uint64_t graine = 1;     // for the faults drawn at random
    double bascule = 60.0;        // s: when a drain that changes does
    std::vector<Regime> regimes;  // in order: a drain in phases, with any fault above
    double dureeVeille = 720.0;   // s asleep, with Defaut::veille
    double facteurVeille = 0.05;  // the drain asleep, times the rate
    double figee = 165.0;         // s the counter holds, with Defaut::jaugeFigee
    // Readings that give the percent alone, whatever the fault: what the
    // percent-only battery gives, for any of the models above.
    bool sansCompteurs = false;
    // With the percent alone, the full energy still given (energy_full without energy_now).
    bool pleineSansCompteur = false;
};

// What the gauge shows at t seconds.
struct Affichage {
    bool lisible = true;       // false: this read fails
    double compteur = 0.0;     // µWh or µAh
    double pleine = 0.0;       // of the battery that drains
    double tension = 0.0;      // µV
    double secondePleine = 0;  // µ-units: the empty second battery's full capacity (0: none)
};
Affichage afficherA(const JaugeSimulee& jauge, double t);

// What the gauge shows at t: the counter of its last update before t.
double compteurA(const JaugeSimulee& jauge, double t);

// A reading at t, as the sampler would take it: the counters, the voltage,
// and the percent as the kernel's ACPI driver rounds it; no counters when the
// read fails.
Releve releveA(const JaugeSimulee& jauge, double t);

// Whether the machine sleeps at t: the sampler takes no reading then.
bool endormieA(const JaugeSimulee& jauge, double t);

// The full battery's true life at the drain's rate, in minutes.
double autonomieVraie(const JaugeSimulee& jauge);

// What the battery truly holds at t, before the gauge rounds it.
double niveauVrai(const JaugeSimulee& jauge, double t);

// The true mean drain from t0 to t1, µ-units per second, and the full
// battery's life at it, in minutes: the truth of a drain that changes.
double parSecondeVraie(const JaugeSimulee& jauge, double t0, double t1);
double autonomieVraieEntre(const JaugeSimulee& jauge, double t0, double t1);
