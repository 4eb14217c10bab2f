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

TEST(Journal, colonnesDUneDecharge)
{
    // A rundown's log: the same columns first, then the full capacity in the
    // counters' unit, the threshold and the planned duration.
    const ColonnesDecharge jusqua5{5, std::nullopt};
    EXPECT_EQ(enteteJournal(jusqua5),
              "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh,pleine_uah,jusqua_pct,"
              "duree_s\n");
    Releve r;
    r.instant = 2.0;
    r.pourcentage = 7;
    r.unite = Unite::charge;
    r.maintenant = 300000;
    r.pleine = 4000000;
    EXPECT_EQ(ligneJournal(r, jusqua5), "2.000,7,,300000,,,0,,4000000,5,\n");
    r.unite = Unite::energie;
    EXPECT_EQ(ligneJournal(r, ColonnesDecharge{0, 3600}), "2.000,7,300000,,,,0,4000000,,0,3600\n");
    Releve vide;
    EXPECT_EQ(ligneJournal(vide, jusqua5), "0.000,,,,,,0,,,5,\n");
}

}  // namespace
