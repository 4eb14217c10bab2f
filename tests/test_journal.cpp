#include <gtest/gtest.h>

#include <string>

#include "journal.h"

namespace {

TEST(Journal, lignes)
{
    EXPECT_EQ(enteteJournal(), "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n");
    Releve r;
    r.instant = 1.0004;
    r.pourcentage = 59;
    r.energie = Compteurs{29990000, 50000000, std::nullopt};
    r.tension = 11400000;
    r.puissance = 15000000;
    EXPECT_EQ(ligneJournal(r), "1.000,59,29990000,,11400000,15000000,0\n");
    r.energie.reset();
    r.charge = Compteurs{2400000, 4000000, std::nullopt};
    r.tension.reset();
    r.puissance.reset();
    r.surSecteur = true;
    EXPECT_EQ(ligneJournal(r), "1.000,59,,2400000,,,1\n");
    // Batteries of both units: each raw counter in its own column.
    r.energie = Compteurs{10000000, 30000000, std::nullopt};
    EXPECT_EQ(ligneJournal(r), "1.000,59,10000000,2400000,,,1\n");
    Releve vide;
    EXPECT_EQ(ligneJournal(vide), "0.000,,,,,,0\n");
}

}  // namespace
