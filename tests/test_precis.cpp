#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "precis.h"
#include "support/jauge_simulee.h"
#include "textes.h"

namespace {

using Jauge = JaugeSimulee;

// Read once a second for secondes seconds, each reading changed by modifier.
std::vector<Releve> relever(const Jauge& jauge, int secondes, const std::function<void(Releve&)>& modifier = {})
{
    std::vector<Releve> releves;
    for (int t = 0; t <= secondes; ++t) {
        Releve releve = releveA(jauge, t);
        if (modifier) {
            modifier(releve);
        }
        releves.push_back(releve);
    }
    return releves;
}

constexpr double quinzeWatts = 15e6 / 3600;  // µWh per second

TEST(Mesure, retrouveLaPuissanceDUneJaugeEnEscalier)
{
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    const MesurePrecise mesure = evaluerMesure(relever(jauge, 120));
    ASSERT_TRUE(mesure.resultat) << raisonRefus(mesure);
    const ResultatPrecis& r = *mesure.resultat;
    EXPECT_TRUE(r.enEnergie);
    EXPECT_NEAR(r.puissance, 15.0, 15.0 * 0.02);
    EXPECT_NEAR(r.pleine, 50.0, 1e-9);
    EXPECT_NEAR(r.autonomiePleine, 200.0, 200.0 * 0.02);
    // The window lies between the first and the last change, inside the test.
    EXPECT_GT(r.fenetre, 100.0);
    EXPECT_LE(r.fenetre, 120.0);
    EXPECT_NEAR(r.consomme, r.puissance * r.fenetre / 3600, 1e-9);
    EXPECT_NEAR(r.autonomieActuelle, r.actuelle / r.puissance * 60, 1e-9);
    EXPECT_LT(r.actuelle, 30.0);
}

TEST(Mesure, lesDeuxPentesSAccordentSurUneDroite)
{
    // Every reading a change, on an exact line: both estimators give it.
    std::vector<Point> points;
    for (int t = 0; t <= 10; ++t) {
        points.push_back(Point{static_cast<double>(t), 1000.0 - 7.0 * t});
    }
    for (const auto& pente : {penteExtremites(points), penteMoindresCarres(points)}) {
        ASSERT_TRUE(pente);
        EXPECT_DOUBLE_EQ(pente->debut, 1.0);
        EXPECT_DOUBLE_EQ(pente->fin, 10.0);
        EXPECT_NEAR(pente->parSeconde, 7.0, 1e-9);
    }
    // One change only: no window.
    EXPECT_FALSE(penteExtremites({{0, 5}, {1, 5}, {2, 4}, {3, 4}}));
    EXPECT_FALSE(penteMoindresCarres({{0, 5}, {1, 5}, {2, 4}, {3, 4}}));
}

TEST(Mesure, chargeConvertieAvecLaTensionMoyenne)
{
    Jauge jauge;
    jauge.unite = Unite::charge;
    jauge.pleine = 4e6;  // µAh
    jauge.depart = 3e6;
    jauge.pas = 1e3;
    jauge.parSeconde = 15e6 / 12.0 / 3600;  // 15 W at 12 V, in µAh per second
    const MesurePrecise avecTension = evaluerMesure(relever(jauge, 120));
    ASSERT_TRUE(avecTension.resultat) << raisonRefus(avecTension);
    EXPECT_TRUE(avecTension.resultat->enEnergie);
    EXPECT_NEAR(avecTension.resultat->puissance, 15.0, 0.3);
    EXPECT_NEAR(avecTension.resultat->pleine, 48.0, 1e-9);  // 4 Ah at 12 V

    const MesurePrecise sansTension = evaluerMesure(relever(jauge, 120, [](Releve& r) { r.tensionCharge.reset(); }));
    ASSERT_TRUE(sansTension.resultat) << raisonRefus(sansTension);
    EXPECT_FALSE(sansTension.resultat->enEnergie);
    EXPECT_NEAR(sansTension.resultat->puissance, 1.25, 0.03);  // A
    EXPECT_NEAR(sansTension.resultat->pleine, 4.0, 1e-9);      // Ah
}

TEST(Mesure, refus)
{
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    const auto aLaSeconde = [](int seconde, std::function<void(Releve&)> modifier) {
        return [seconde, modifier](Releve& r) {
            if (r.instant == seconde) {
                modifier(r);
            }
        };
    };
    Jauge lente = jauge;
    lente.parSeconde = 1.0;  // 3.6 mW: the gauge never moves
    Jauge tropForte = jauge;
    tropForte.parSeconde = 400e6 / 3600;
    Jauge tropFaible = jauge;
    tropFaible.parSeconde = 0.02e6 / 3600;
    tropFaible.pas = 1;
    // Charge without a voltage: 1000 A, or two 1 µAh steps in 4 s.
    Jauge milleAmperes = jauge;
    milleAmperes.unite = Unite::charge;
    milleAmperes.pleine = 4e6;
    milleAmperes.depart = 3e6;
    milleAmperes.pas = 1;
    milleAmperes.periode = 1;
    milleAmperes.parSeconde = 1000e6 / 3600;
    Jauge presqueRien = milleAmperes;
    presqueRien.parSeconde = 0.5;
    presqueRien.periode = 2;
    const auto sansTension = [](Releve& r) { r.tensionCharge.reset(); };
    // 0.3 W from 50 Wh: 167 hours.
    Jauge interminable = jauge;
    interminable.parSeconde = 0.3e6 / 3600;
    interminable.pas = 1;
    const struct {
        const char* nom;
        std::vector<Releve> releves;
        Refus refus;
        std::string raison;
    } cas[] = {
        {"secteurEnCoursDeRoute", relever(jauge, 60, aLaSeconde(30, [](Releve& r) { r.surSecteur = true; })),
         Refus::secteur, "l'ordinateur est branche sur le secteur"},
        {"sansCompteurs", relever(jauge, 60, [](Releve& r) { r.energie.reset(); }), Refus::sansCompteurs,
         "la batterie ne donne ni energie ni charge"},
        {"pleineInconnue", relever(jauge, 60, [](Releve& r) { r.energie->pleine = 0; }), Refus::sansCompteurs,
         "la batterie ne donne ni energie ni charge"},
        {"enCharge", relever(jauge, 60, aLaSeconde(59, [](Releve& r) { r.seCharge = true; })), Refus::sansDecharge,
         "la batterie ne se decharge pas"},
        {"compteurRemonte", relever(jauge, 60, aLaSeconde(40, [](Releve& r) { r.energie->maintenant += 1e6; })),
         Refus::sansDecharge, "la batterie ne se decharge pas"},
        {"jaugeImmobile", relever(lente, 60), Refus::tropPeuDeChangements,
         "la jauge n'a pas change assez souvent ; allongez le test"},
        {"aucunReleve", {}, Refus::tropPeuDeChangements, "la jauge n'a pas change assez souvent ; allongez le test"},
        {"tropForte", relever(tropForte, 60), Refus::horsLimites, "puissance mesuree hors limites (400,0 W)"},
        {"tropFaible", relever(tropFaible, 60), Refus::horsLimites, "puissance mesuree hors limites (0,0 W)"},
        {"milleAmperes", relever(milleAmperes, 4, sansTension), Refus::horsLimites,
         "courant mesure hors limites (1000,00 A)"},
        {"presqueRien", relever(presqueRien, 4, sansTension), Refus::horsLimites,
         "courant mesure hors limites (0,00 A)"},
        {"interminable", relever(interminable, 60), Refus::autonomieHorsLimites,
         "autonomie mesuree hors limites (10000 minutes)"},
    };
    for (const auto& c : cas) {
        const MesurePrecise mesure = evaluerMesure(c.releves);
        EXPECT_FALSE(mesure.resultat) << c.nom;
        EXPECT_EQ(mesure.refus, c.refus) << c.nom;
        EXPECT_EQ(raisonRefus(mesure), c.raison) << c.nom;
        EXPECT_EQ(formaterMesure(mesure), "Mesure precise impossible : " + c.raison + ".\n") << c.nom;
    }
}

TEST(Mesure, statutInconnuNeRefusePas)
{
    // Some batteries say "Unknown" while they discharge: that is no charging state.
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    EXPECT_TRUE(evaluerMesure(relever(jauge, 60)).resultat);
}

}  // namespace
