#pragma once

// What every part of the benchmark measures with: the clock, processor
// time, quantiles, and a command run to its end.
#include <sys/resource.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

using Horloge = std::chrono::steady_clock;

double secondesProcesseur(const rusage& usage);
double secondesDepuis(Horloge::time_point debut);
double millisecondesDepuis(Horloge::time_point debut);

// The q-quantile of values (0 < q <= 1), nearest rank; NaN when empty.
double quantile(std::vector<double> valeurs, double q);

// part of tout in percent; NaN when tout is 0.
double pourcent(int part, int tout);

struct Execution {
    int statut = -1;  // exit status, or -1 when it did not exit normally
    double cpu = 0.0;
    double mur = 0.0;
    long rssKib = 0;  // its peak resident memory
    std::string sortie;
};

// Runs argv to its end with no input, standard output captured, the error
// stream dropped: its processor time (all its threads and children waited
// for), its peak resident memory and the wall time from fork to exit.
std::optional<Execution> executer(const std::vector<std::string>& argv);
