#pragma once

#include <cstdint>
#include <vector>

#include "mesure/historique.h"

// A battery's wear history as months of --etat --historique would record it:
// a full capacity that falls at a known pace, seen through a gauge that
// adds noise, wanders from one day to the next, and recalibrates in steps up
// as often as down; read most days, not all, with gaps of weeks (holidays,
// the laptop in a drawer). The one model of a history that the unit tests
// and the benchmark share.
struct ModeleHistorique {
    const char* nom = "";
    double jours = 330.0;          // from the first reading to the last
    double perteParAn = 4.0;       // the true wear, percent of the design capacity a year
    double santeInitiale = 97.0;   // percent of the design capacity at the first reading
    double bruit = 0.2;            // percent, each reading's own
    double errance = 0.0;          // percent, a wander's spread (AR(1) from day to day)
    double correlationJour = 0.9;  // the wander's correlation from one day to the next
    double sautsParAn = 5.0;       // recalibrations
    double sautMin = 1.5;          // their size in percent, up or down alike
    double sautMax = 4.0;
    double lacunesParAn = 2.0;       // gaps of weeks
    double lacuneJoursMax = 28.0;    // a gap lasts 7 days to this
    double absence = 0.15;           // the share of other days without a reading
    long long origine = 57'000'000;  // µWh
};

struct HistoriqueSimule {
    std::vector<MesureUsure> mesures;  // in time order, one battery BAT0
    double perteVraie = 0.0;           // percent a year
    std::size_t sauts = 0;             // recalibrations made
};

HistoriqueSimule simulerHistorique(const ModeleHistorique& modele, std::uint64_t graine);

// The histories the benchmark measures the interval's coverage over.
std::vector<ModeleHistorique> modelesHistorique();
