#pragma once

#include "batterie.h"

// A battery drained at a steady rate whose gauge, like a real one, updates
// every periode seconds (the first at phase) and shows the level rounded down
// to its step: the one model of a stepped gauge that the unit tests and the
// benchmark share.
struct JaugeSimulee {
    double pleine = 50e6;     // µWh or µAh
    double depart = 30e6;     // true level at t = 0
    double parSeconde = 0.0;  // fall, µ-units per second
    double pas = 10e3;        // the gauge's step
    double periode = 2.0;     // seconds between its updates
    double phase = 0.7;       // its first update after t = 0
    Unite unite = Unite::energie;
    double tension = 12e6;  // µV
};

// What the gauge shows at t seconds: the level of its last update before t.
double compteurA(const JaugeSimulee& jauge, double t);

// A reading at t, as the sampler would take it: the counter, the full
// capacity, the voltage, and the percent as the kernel's ACPI driver rounds it.
Releve releveA(const JaugeSimulee& jauge, double t);
