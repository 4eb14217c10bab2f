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
    r.unite = Unite::energie;
    r.maintenant = 29990000;
    r.tension = 11400000;
    r.puissance = 15000000;
    EXPECT_EQ(ligneJournal(r), "1.000,59,29990000,,11400000,15000000,0\n");
    r.unite = Unite::charge;
    r.maintenant = 2400000;
    r.tension.reset();
    r.puissance.reset();
    r.surSecteur = true;
    EXPECT_EQ(ligneJournal(r), "1.000,59,,2400000,,,1\n");
    Releve vide;
    EXPECT_EQ(ligneJournal(vide), "0.000,,,,,,0\n");
}

}  // namespace
