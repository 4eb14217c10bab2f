#pragma once

#include <cmath>
#include <string>
#include <vector>

// How honest the interval of evaluerMesure is, over simulated runs of one
// gauge: the share of results whose interval holds the true life, its
// median half-width, the refusals; and with the program's own stopping rule
// for a precision asked, when the runs stop and how often the truth lies in
// the interval of a run that stopped.
struct Couverture {
    int duree = 0;  // s, of each run
    int resultats = 0;
    int couverts = 0;
    int refus = 0;
    std::vector<double> demiLargeurs;  // %
    int arretes = 0;
    int arretesCouverts = 0;
    std::vector<double> arrets;   // s, the runs that stopped before the end
    std::vector<double> limites;  // s, each run's information limit, infinite when it has none
};

inline constexpr double precisionDArret = 2.0;  // %, as --precision 2
inline constexpr int tiragesDArret = 300;       // the stopping rule re-runs the estimator each second
inline constexpr int tiragesLimite = 200;

// One of the cells where the rule's stop is set against the limit.
struct CaseIdeale {
    std::string nom;
    double limite;
    double arretP50;
    double arretP95;
    double rapport;
    std::string texte;  // the ratio as shown
};

struct ResumeIntervalle {
    double couvertureMin = 100.0;    // %, over every cell and model with results
    double arretP50 = std::nan("");  // s, 15 W, 8 s updates, 300 s at most
    std::vector<CaseIdeale> casIdeaux;
};

// The interval's coverage and the stopping rule over ideal gauges, every
// gauge model, gauges off the sampler's second and the ACPI driver's cache;
// then the rule's stop against the information limit.
ResumeIntervalle mesurerIntervalle();
