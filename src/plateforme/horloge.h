#pragma once

#include <algorithm>
#include <optional>

// The machine's time counting the time it slept (a laptop whose lid was
// closed), and the seconds it slept, both since a point of the system's own:
// only their differences mean something.
struct TempsVeille {
    double ecoule = 0.0;  // seconds, sleep included
    double veille = 0.0;  // seconds asleep so far
};

// Both read from the system's two clocks, one that counts sleep and one that
// does not; neither moves when the system's date is set.
TempsVeille lireHorloge();

// From two clocks read together: one that counts sleep, one that does not.
inline TempsVeille tempsVeille(double avecVeille, double sansVeille)
{
    return {avecVeille, std::max(0.0, avecVeille - sansVeille)};
}

// A sleep lasts seconds; below this the two clocks differ only by their
// granularity (Windows' tick is 16 ms) and the instants they were read at.
constexpr double veilleMinimale = 0.1;

// The seconds slept between two readings of the clock; none below veilleMinimale.
inline std::optional<double> veilleEntre(const TempsVeille& avant, const TempsVeille& apres)
{
    const double veille = apres.veille - avant.veille;
    return veille >= veilleMinimale ? std::optional<double>(veille) : std::nullopt;
}
