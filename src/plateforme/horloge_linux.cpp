#include <time.h>

#include "plateforme/horloge.h"

namespace {

double secondes(clockid_t horloge)
{
    timespec instant{};
    ::clock_gettime(horloge, &instant);
    return static_cast<double>(instant.tv_sec) + static_cast<double>(instant.tv_nsec) / 1e9;
}

}  // namespace

TempsVeille lireHorloge()
{
    // CLOCK_BOOTTIME goes on while the machine is suspended, CLOCK_MONOTONIC
    // stops: what one gained over the other is the time slept.
    const double sansVeille = secondes(CLOCK_MONOTONIC);
    return tempsVeille(secondes(CLOCK_BOOTTIME), sansVeille);
}
