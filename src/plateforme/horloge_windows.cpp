#include <windows.h>

#include "plateforme/horloge.h"

TempsVeille lireHorloge()
{
    // The unbiased interrupt time leaves out the time the machine slept, the
    // tick count (in milliseconds) does not; both exist since Windows 7.
    ULONGLONG sansVeille = 0;  // 100 ns
    ::QueryUnbiasedInterruptTime(&sansVeille);
    const ULONGLONG avecVeille = ::GetTickCount64();  // ms
    return tempsVeille(static_cast<double>(avecVeille) / 1e3, static_cast<double>(sansVeille) / 1e7);
}
