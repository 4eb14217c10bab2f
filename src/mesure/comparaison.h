#pragma once

#include <optional>
#include <string>

#include "mesure/analyse.h"

// Two runs side by side (--comparer A B): each log analysed as --analyser
// does, then what B draws more or less than A, with a 95 % interval, so
// that a setting's effect is told from the gauges' noise.

// One side: its file, its precise measurement, how long its discharge ran.
struct CoteCompare {
    std::string chemin;
    ResultatPrecis mesure;
    double duree = 0.0;  // seconds of discharge analysed
};

struct Comparaison {
    CoteCompare a;
    CoteCompare b;
    bool enEnergie = true;     // W, or A when both count charge without a voltage
    double difference = 0.0;   // B minus A, W or A
    double demiLargeur = 0.0;  // of its 95 % interval
    double differenceMin = 0.0;
    double differenceMax = 0.0;
    double differencePct = 0.0;  // of A's
    bool significative = false;  // the interval leaves 0 out
    // Without a measurable difference: how long each run would need to
    // resolve one of the size seen, in seconds.
    std::optional<double> dureeNecessaire;
    bool memeBatterie = true;  // the same full capacity, within the gauges' reach
};

// Why two analyses cannot be compared, or nothing.
enum class RefusComparaison {
    aucun,
    mesureA,  // A has no precise measurement (analyse.mesure says why)
    mesureB,
    unites,  // one in W, the other in A
};

RefusComparaison peutComparer(const AnalyseJournal& a, const AnalyseJournal& b);

// Both must be comparable (peutComparer gives aucun).
Comparaison comparer(const AnalyseJournal& a, const std::string& cheminA, const AnalyseJournal& b,
                     const std::string& cheminB);
