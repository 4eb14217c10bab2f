// The Windows clock: its two counters in the same unit, so that a machine
// that did not sleep shows no sleep.
#include <gtest/gtest.h>
#include <windows.h>

#include "plateforme/horloge.h"

namespace {

TEST(HorlogeWindows, sansVeilleEntreDeuxLectures)
{
    // Read twice in a row: the time does not go back, and the clocks'
    // difference (the tick's granularity) stays below a sleep. A unit taken
    // for another would show a sleep between the two.
    const TempsVeille avant = lireHorloge();
    const TempsVeille apres = lireHorloge();
    EXPECT_GE(apres.ecoule, avant.ecoule);
    EXPECT_FALSE(veilleEntre(avant, apres).has_value()) << avant.veille << " " << apres.veille;
}

}  // namespace
