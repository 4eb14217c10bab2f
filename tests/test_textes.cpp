#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "textes.h"

namespace {

TEST(Textes, blocDeLaMesurePrecise)
{
    ResultatPrecis r;
    r.consomme = 0.5124;
    r.fenetre = 111.6;
    r.puissance = 16.52;
    r.actuelle = 41.23;
    r.pleine = 50.0;
    r.origine = 54.9;
    r.cycles = 212;
    r.autonomiePleine = 181.6;
    r.autonomieActuelle = 149.7;
    r.incertitude = 1.349;
    r.periodeJauge = 7.6;
    r.pasJauge = 10000;
    EXPECT_EQ(formaterMesure({r, Refus::aucun, 0.0}),
              "Mesure precise : 0,512 Wh consommes en 112 s entre deux mises a jour de la jauge, soit 16,5 W en "
              "moyenne\n"
              "Batterie : 41,2 Wh sur 50,0 Wh, 91 % de sa capacite d'origine (54,9 Wh), 212 cycles\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n"
              "Precision : a plus ou moins 1,3 % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les 8 s "
              "environ, par pas de 10 mWh\n");

    // In charge, without what the system does not give.
    r.enEnergie = false;
    r.consomme = 0.1349;
    r.puissance = 4.337;
    r.actuelle = 3.1;
    r.pleine = 4.0;
    r.origine.reset();
    r.cycles.reset();
    // Counters no finer than the percent; a gauge seen finer than 1 s or 1 mAh says 1.
    r.incertitude = 41.27;
    r.periodeJauge = 0.4;
    r.pasJauge = 40;
    r.compteursGrossiers = true;
    EXPECT_EQ(formaterMesure({r, Refus::aucun, 0.0}),
              "Mesure precise : 0,135 Ah consommes en 112 s entre deux mises a jour de la jauge, soit 4,34 A en "
              "moyenne\n"
              "Batterie : 3100 mAh sur 4000 mAh\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n"
              "Precision : a plus ou moins 41,3 % (intervalle de confiance a 95 %) ; jauge mise a jour toutes les 1 s "
              "environ, par pas de 1 mAh\n"
              "Attention : les compteurs de cette batterie ne sont pas plus fins que son pourcentage.\n");
}

TEST(Textes, ligneDeProgression)
{
    EXPECT_EQ(ligneProgression(37.9, 120, std::nullopt), "Test en cours : 37 s sur 120 s");
    ResultatPrecis r;
    r.puissance = 15.84;
    r.incertitude = 2.06;
    EXPECT_EQ(ligneProgression(37.0, 120, r), "Test en cours : 37 s sur 120 s ; 15,8 W +- 2,1 %");
    r.enEnergie = false;
    r.puissance = 1.256;
    EXPECT_EQ(ligneProgression(2.0, 5, r), "Test en cours : 2 s sur 5 s ; 1,26 A +- 2,1 %");
}

}  // namespace
