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

// Two batteries, one counting energy, the other charge.
EtatAlimentation deuxBatteries()
{
    FicheBatterie energie;
    energie.nom = "BAT0";
    energie.fabricant = "SMP";
    energie.modele = "5B10W13930";
    energie.serie = "1234";
    energie.technologie = "Li-poly";
    energie.statut = EtatCharge::decharge;
    energie.pourcentage = 67;
    energie.maintenant = 30'000'000;
    energie.pleine = 45'000'000;
    energie.origine = 50'000'000;
    energie.cycles = 212;
    energie.tension = 11'400'000;
    energie.puissance = 15'040'000;
    FicheBatterie charge;
    charge.nom = "BAT1";
    charge.modele = std::string("Mod\xe8le\x1b[31m\x7f", 12);
    charge.statut = EtatCharge::enAttente;
    charge.pourcentage = 65;
    charge.enCharge = true;
    charge.maintenant = 2'600'000;
    charge.pleine = 4'000'000;
    charge.origine = 4'400'000;
    charge.tension = 15'000'000;
    return EtatAlimentation{{energie, charge}, false};
}

TEST(Textes, etat)
{
    EtatAlimentation etat = deuxBatteries();
    // Each in its own unit, the total in Wh; control characters from the
    // system never reach the terminal.
    EXPECT_EQ(formaterEtat(etat),
              "Nom : BAT0\n"
              "Fabricant : SMP\n"
              "Modele : 5B10W13930\n"
              "Numero de serie : 1234\n"
              "Technologie : Li-poly\n"
              "Statut : en decharge\n"
              "Pourcentage : 67 %\n"
              "Capacite restante : 30,0 Wh\n"
              "Capacite a pleine charge : 45,0 Wh\n"
              "Capacite d'origine : 50,0 Wh\n"
              "Sante : 90 %\n"
              "Cycles : 212\n"
              "Tension : 11,40 V\n"
              "Puissance : 15,0 W\n"
              "\n"
              "Nom : BAT1\n"
              "Modele : Mod\xe8le?[31m?\n"
              "Statut : en attente (branchee, ne se charge pas)\n"
              "Pourcentage : 65 %\n"
              "Capacite restante : 2600 mAh\n"
              "Capacite a pleine charge : 4000 mAh\n"
              "Capacite d'origine : 4400 mAh\n"
              "Sante : 91 %\n"
              "Tension : 15,00 V\n"
              "\n"
              "Capacite restante totale : 69,0 Wh\n"
              "Capacite totale a pleine charge : 105,0 Wh\n"
              "Capacite totale d'origine : 116,0 Wh\n"
              "\n"
              "Secteur : debranche\n");

    // Without a voltage, a charge cannot join the total; nor what one
    // battery does not give. A charger the system cannot tell is left out.
    etat.batteries[1].tension.reset();
    etat.batteries[0].origine.reset();
    etat.surSecteur.reset();
    const std::string sansTotal = formaterEtat(etat);
    EXPECT_EQ(sansTotal.find("totale"), std::string::npos) << sansTotal;
    EXPECT_EQ(sansTotal.find("Secteur"), std::string::npos) << sansTotal;
    EXPECT_EQ(sansTotal.substr(sansTotal.size() - 13), "Sante : 91 %\n");
    etat.batteries[1].tension = 15'000'000;
    etat.surSecteur = true;
    const std::string partiel = formaterEtat(etat);
    EXPECT_NE(partiel.find("Capacite totale a pleine charge : 105,0 Wh\n\nSecteur : branche\n"), std::string::npos)
        << partiel;
    EXPECT_EQ(partiel.find("Capacite totale d'origine"), std::string::npos) << partiel;

    // One battery: no total; a battery that tells nothing but its name.
    FicheBatterie seule;
    seule.nom = "CMB0";
    EXPECT_EQ(formaterEtat({{seule}, false}), "Nom : CMB0\n\nSecteur : debranche\n");
    EXPECT_EQ(formaterEtat({{}, true}), "");
}

}  // namespace
