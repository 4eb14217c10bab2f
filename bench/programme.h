#pragma once

#include <optional>

struct Programme {
    double demarrageMs;  // median, from exec to the first prompt
    long rssKib;         // peak resident memory over a 1-second test
};

// Start-up to the first prompt, the median of 21, and the peak memory of a
// 1-second test; none when the program does not start or answer.
std::optional<Programme> mesurerDemarrage(const char* programme);

// --precis against the draining battery: the load with its sampler must
// keep a core as busy as the bare loop does.
std::optional<double> mesurerPrecis(const char* programme, double autonomieVraie);

// --coeurs 1 and tous: the whole process's processor time over wall time,
// beside stress-ng's on as many processors.
void mesurerCoeurs(const char* programme);
