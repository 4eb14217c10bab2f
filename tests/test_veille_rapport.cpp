/*
 * Checks the sleep report's lines and JSON against one night built by hand so that every figure
 * can be worked out: 7.2 h asleep, 2.1 Wh used, on a 50 Wh battery. nuit() returns that measured
 * sleep together with its percent before and after it. The tests copy and alter it, then compare
 * the exact text that ligneMiseEnVeille, ligneTotalVeilles and veillesJson produce, with decimal
 * commas. joursHeures is checked alone.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rapport/veille.h"

namespace {

// 7 h 12 min from 80 % to 76 % of a 50 Wh battery: 2,1 Wh at 3 %, a full
// battery lasting 171 h asleep at that pace.
VeilleMesuree nuit()
{
    Veille v;
    v.debut = 10.0;
    v.fin = 10.0 + 25920.0;
    v.consomme = 2.1;
    v.consommeMin = 2.037;
    v.consommeMax = 2.163;
    v.puissance = 2.1 / 7.2;
    v.puissanceMin = 2.037 / 7.2;
    v.puissanceMax = 2.163 / 7.2;
    v.incertitude = 3.0;
    // 0.583 % an hour prints as 0,6; a full 100 % at that pace lasts about 171.4 h, shown as 7 j 3
    // h.
    v.pourcentParHeure = 100.0 * 2.1 / 50.0 / 7.2;
    return VeilleMesuree{v, 80, 76};
}

}  // namespace

TEST(RapportVeille, lignes)
{
    VeilleMesuree sansPleine = nuit();
    sansPleine.veille.pourcentParHeure = 0.0;  // a full charge unknown: neither the pace nor the full battery
    VeilleMesuree enCharge = nuit();
    // With no percent before the sleep, the line prints "?" in its place; enEnergie false then
    // gives Ah and A, the A with three decimals.
    enCharge.avant.reset();
    const struct {
        int numero;
        VeilleMesuree veille;
        bool enEnergie;
        std::string attendue;
    } cas[] = {
        {1, nuit(), true,
         "Veille 1 : 7 h 12 min, de 80 % a 76 %, 2,10 Wh, soit 0,29 W a plus ou moins 3 % ; 0,6 % par heure ; "
         "batterie pleine : 7 j 3 h en veille\n"},
        {2, sansPleine, true, "Veille 2 : 7 h 12 min, de 80 % a 76 %, 2,10 Wh, soit 0,29 W a plus ou moins 3 %\n"},
        {3, enCharge, false,
         "Veille 3 : 7 h 12 min, de ? % a 76 %, 2,10 Ah, soit 0,292 A a plus ou moins 3 % ; 0,6 % par heure ; "
         "batterie pleine : 7 j 3 h en veille\n"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(ligneMiseEnVeille(c.numero, c.veille, c.enEnergie), c.attendue);
    }
}

TEST(RapportVeille, joursHeures)
{
    const struct {
        double secondes;
        const char* attendu;
    } cas[] = {
        {0.0, "0 h"}, {5.0 * 3600 + 1700, "5 h"}, {23.6 * 3600, "1 j 0 h"}, {(6 * 24 + 10) * 3600.0, "6 j 10 h"}};
    // 23.6 h gives 1 j 0 h and 5 h 28 min gives 5 h, so the time is rounded to the whole hour
    // before the days are split off.
    for (const auto& c : cas) {
        EXPECT_EQ(joursHeures(c.secondes), c.attendu) << c.secondes;
    }
}

TEST(RapportVeille, total)
{
    // Two sleeps: their times, energies and bounds added; the mean over the whole time asleep.
    VeilleMesuree courte = nuit();
    courte.veille.fin = courte.veille.debut + 3600.0;
    courte.veille.consomme = 0.3;
    courte.veille.consommeMin = 0.2;
    courte.veille.consommeMax = 0.4;
    const std::vector<VeilleMesuree> deux{nuit(), courte};
    // 8.2 h and 2.40 Wh give 0.293 W; the bounds are (2.037 + 0.2) / 8.2 ≈ 0.273 and (2.163 + 0.4)
    // / 8.2 ≈ 0.313, printed as 0,27 and 0,31.
    EXPECT_EQ(ligneTotalVeilles(deux, true),
              "Total : 2 veilles, 8 h 12 min, 2,40 Wh, soit 0,29 W en moyenne (de 0,27 W a 0,31 W)\n");
    EXPECT_EQ(ligneTotalVeilles({nuit()}, true),
              "Total : 1 veille, 7 h 12 min, 2,10 Wh, soit 0,29 W en moyenne (de 0,28 W a 0,30 W)\n");
}

TEST(RapportVeille, json)
{
    const nlohmann::json objet = nlohmann::json::parse(veillesJson({nuit()}, true, 26000.0, Statut::reussi));
    EXPECT_EQ(objet["statut"], 0);
    EXPECT_EQ(objet["duree_s"], 26000.0);
    // veille_s is the sleeps' summed duration, 25920 s, kept apart from the 26000 s passed as the
    // whole run; Statut::reussi is written as 0.
    EXPECT_EQ(objet["veille_s"], 25920.0);
    ASSERT_EQ(objet["veilles"].size(), 1U);
    const nlohmann::json& v = objet["veilles"][0];
    EXPECT_EQ(v["debut_s"], 10.0);
    EXPECT_EQ(v["duree_s"], 25920.0);
    EXPECT_EQ(v["energie_wh"], 2.1);
    EXPECT_DOUBLE_EQ(v["puissance_max_w"].get<double>(), 2.163 / 7.2);
    // An empty list still yields a veilles array, of size 0.
    EXPECT_EQ(nlohmann::json::parse(veillesJson({}, false, 5.0, Statut::reussi))["veilles"].size(), 0U);
}
