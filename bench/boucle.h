#pragma once

#include <optional>

// Makes the load loop's passes countable: the benchmark's clock_gettime
// passes each call on to the C library's. False when that cannot be found.
bool intercepterHorloge();

struct Mesure {
    double cpuSurMur;
    double depassementMs;
    double passesParSeconde;  // 0 when not counted
};

// stress-ng's float load on coeurs processors for delai seconds, measured
// from outside: processor time of the process and its workers over the wall
// time from start to exit.
std::optional<Mesure> mesurerStressNg(int delai, int coeurs);

// The worst of the load loop's runs on one core, and its mean passes a second.
struct ResumeBoucle {
    Mesure pire;
    double passes;
};

// The load loop on one core for 1, 3 and 10 s beside stress-ng's, as a table.
ResumeBoucle mesurerLesBoucles();
