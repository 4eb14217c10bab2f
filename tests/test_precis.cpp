#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "precis.h"

namespace {

// A battery drained at a steady power and read once a second, with a gauge
// that shows the level rounded down to its step at each of its updates.
struct Jauge {
    double pleine = 50e6;     // µWh or µAh
    double depart = 30e6;     // level at t = 0
    double parSeconde = 0.0;  // fall, µ-units per second
    double pas = 10e3;        // the gauge's step
    double periode = 2.0;     // seconds between its updates
    double phase = 0.7;       // its first update
    Unite unite = Unite::energie;
};

std::vector<Releve> relever(const Jauge& jauge, int secondes, const std::function<void(Releve&)>& modifier = {})
{
    std::vector<Releve> releves;
    for (int t = 0; t <= secondes; ++t) {
        // The last update before the reading.
        double miseAJour = 0.0;
        if (t >= jauge.phase) {
            miseAJour = jauge.phase + std::floor((t - jauge.phase) / jauge.periode) * jauge.periode;
        }
        Releve releve;
        releve.instant = t;
        releve.pourcentage = 60;
        releve.unite = jauge.unite;
        releve.maintenant = std::floor((jauge.depart - jauge.parSeconde * miseAJour) / jauge.pas) * jauge.pas;
        releve.pleine = jauge.pleine;
        releve.tension = 12e6;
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
    ASSERT_TRUE(mesure.resultat) << mesure.impossible;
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
    ASSERT_TRUE(avecTension.resultat) << avecTension.impossible;
    EXPECT_TRUE(avecTension.resultat->enEnergie);
    EXPECT_NEAR(avecTension.resultat->puissance, 15.0, 0.3);
    EXPECT_NEAR(avecTension.resultat->pleine, 48.0, 1e-9);  // 4 Ah at 12 V

    const MesurePrecise sansTension = evaluerMesure(relever(jauge, 120, [](Releve& r) { r.tension.reset(); }));
    ASSERT_TRUE(sansTension.resultat) << sansTension.impossible;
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
    const struct {
        const char* nom;
        std::vector<Releve> releves;
        std::string raison;
    } cas[] = {
        {"secteurEnCoursDeRoute", relever(jauge, 60, aLaSeconde(30, [](Releve& r) { r.surSecteur = true; })),
         "l'ordinateur est branche sur le secteur"},
        {"sansCompteurs", relever(jauge, 60, [](Releve& r) { r.unite = Unite::aucune; }),
         "la batterie ne donne ni energie ni charge"},
        {"pleineInconnue", relever(jauge, 60, [](Releve& r) { r.pleine = 0; }),
         "la batterie ne donne ni energie ni charge"},
        {"enCharge", relever(jauge, 60, aLaSeconde(59, [](Releve& r) { r.seCharge = true; })),
         "la batterie ne se decharge pas"},
        {"compteurRemonte", relever(jauge, 60, aLaSeconde(40, [](Releve& r) { r.maintenant += 1e6; })),
         "la batterie ne se decharge pas"},
        {"jaugeImmobile", relever(lente, 60), "la jauge n'a pas change assez souvent ; allongez le test"},
        {"aucunReleve", {}, "la jauge n'a pas change assez souvent ; allongez le test"},
        {"tropForte", relever(tropForte, 60), "puissance mesuree hors limites (400,0 W)"},
        {"tropFaible", relever(tropFaible, 60), "puissance mesuree hors limites (0,0 W)"},
    };
    for (const auto& c : cas) {
        const MesurePrecise mesure = evaluerMesure(c.releves);
        EXPECT_FALSE(mesure.resultat) << c.nom;
        EXPECT_EQ(mesure.impossible, c.raison) << c.nom;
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

TEST(Mesure, texteDuBloc)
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
    EXPECT_EQ(formaterMesure({r, {}}),
              "Mesure precise : 0,512 Wh consommes en 112 s entre deux mises a jour de la jauge, soit 16,5 W en "
              "moyenne\n"
              "Batterie : 41,2 Wh sur 50,0 Wh, 91 % de sa capacite d'origine (54,9 Wh), 212 cycles\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n");

    // In charge, without what the system does not give.
    r.enEnergie = false;
    r.consomme = 0.1349;
    r.puissance = 4.337;
    r.actuelle = 3.1;
    r.pleine = 4.0;
    r.origine.reset();
    r.cycles.reset();
    EXPECT_EQ(formaterMesure({r, {}}),
              "Mesure precise : 0,135 Ah consommes en 112 s entre deux mises a jour de la jauge, soit 4,34 A en "
              "moyenne\n"
              "Batterie : 3100 mAh sur 4000 mAh\n"
              "AUTONOMIE MESUREE : 182 minutes batterie pleine, 150 minutes avec la charge actuelle\n");
}

}  // namespace
