// The Windows clock: a machine that did not sleep shows no sleep.
#include <gtest/gtest.h>
#include <windows.h>

#include "plateforme/horloge.h"

namespace {

TEST(HorlogeWindows, sansVeilleEntreDeuxLectures)
{
    // Read twice in a row: the time does not go back, and what the two
    // counters drift apart by (the tick's granularity) is no sleep.
    const TempsVeille avant = lireHorloge();
    const TempsVeille apres = lireHorloge();
    EXPECT_GE(apres.ecoule, avant.ecoule);
    EXPECT_FALSE(veilleEntre(avant, apres).has_value()) << avant.veille << " " << apres.veille;
}

}  // namespace
