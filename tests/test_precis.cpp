#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesure/precis.h"
#include "rapport/essai.h"
#include "rapport/precis.h"
#include "support/jauge_simulee.h"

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
        {"sansCompteurs",
         relever(jauge, 60,
                 [](Releve& r) {
                     r.energie.reset();
                     r.pourcentage.reset();
                 }),
         Refus::sansCompteurs, "la batterie ne donne ni energie ni charge"},
        // Without a usable counter the percent is the measurement: a minute shows it no change.
        {"pourcentageSeul", relever(jauge, 60, [](Releve& r) { r.energie.reset(); }), Refus::pourcentageImmobile,
         "la batterie ne donne que son pourcentage, qui a change moins de 3 fois ; allongez le test"},
        {"pleineInconnue", relever(jauge, 60, [](Releve& r) { r.energie->pleine = 0; }), Refus::pourcentageImmobile,
         "la batterie ne donne que son pourcentage, qui a change moins de 3 fois ; allongez le test"},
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

// A battery that gives its percent alone, at 15 W on 50 Wh: 30 % an hour.
Jauge pourcentageSeul(Defaut defaut, std::uint64_t graine)
{
    Jauge jauge;
    jauge.defaut = defaut;
    jauge.sansCompteurs = true;
    jauge.parSeconde = quinzeWatts;
    jauge.depart = 45e6;
    jauge.periode = defaut == Defaut::aucun ? 8.0 : 2.0;
    jauge.phase = 0.37 * static_cast<double>(graine % 8);
    jauge.graine = graine;
    jauge.bascule = 900.0;
    return jauge;
}

TEST(Pourcentage, laDroiteDesFranchissementsTientLaVerite)
{
    for (const Defaut defaut : {Defaut::aucun, Defaut::pourcentageSeul, Defaut::irreguliere, Defaut::lectureRatee,
                                Defaut::changeDeRegime, Defaut::publicationTardive}) {
        for (std::uint64_t graine = 1; graine <= 8; ++graine) {
            const Jauge jauge = pourcentageSeul(defaut, graine);
            const MesurePrecise mesure = evaluerMesure(relever(jauge, 1800));
            ASSERT_TRUE(mesure.pourcentage) << static_cast<int>(defaut) << " " << raisonRefus(mesure);
            EXPECT_FALSE(mesure.resultat);
            EXPECT_EQ(mesure.refus, Refus::aucun);
            const ResultatPourcentage& p = *mesure.pourcentage;
            const double vrai = 100.0 * parSecondeVraie(jauge, p.debut, p.debut + p.fenetre) * 3600 / jauge.pleine;
            EXPECT_LE(p.parHeureMin, vrai) << static_cast<int>(defaut) << " " << graine;
            EXPECT_GE(p.parHeureMax, vrai) << static_cast<int>(defaut) << " " << graine;
            EXPECT_GE(p.changements, 10U);
            EXPECT_NEAR(p.autonomiePleine, 100.0 / p.parHeure * 60.0, 1e-9);
            // No capacity known: no power.
            EXPECT_FALSE(p.puissance);
        }
    }
}

TEST(Pourcentage, refusClairs)
{
    // Readings whose percent follows the steps given, one a second.
    const auto suivre = [](std::vector<int> pourcentages) {
        std::vector<Releve> releves;
        for (std::size_t i = 0; i < pourcentages.size(); ++i) {
            Releve r;
            r.instant = static_cast<double>(i) * 100.0;
            r.pourcentage = pourcentages[i];
            releves.push_back(r);
        }
        return releves;
    };
    const struct {
        const char* nom;
        std::vector<Releve> releves;
        Refus refus;
        std::string raison;
    } cas[] = {
        {"deuxChangements", suivre({60, 60, 59, 59, 58, 58}), Refus::pourcentageImmobile,
         "la batterie ne donne que son pourcentage, qui a change moins de 3 fois ; allongez le test"},
        {"remonte", suivre({60, 59, 58, 57, 62, 61}), Refus::sansDecharge, "la batterie ne se decharge pas"},
        {"sansRien", suivre({}), Refus::tropPeuDeChangements,
         "la jauge n'a pas change assez souvent ; allongez le test"},
    };
    for (const auto& c : cas) {
        const MesurePrecise mesure = evaluerMesure(c.releves);
        EXPECT_FALSE(mesure.resultat || mesure.pourcentage) << c.nom;
        EXPECT_EQ(mesure.refus, c.refus) << c.nom;
        EXPECT_EQ(formaterMesure(mesure), "Mesure precise impossible : " + c.raison + ".\n") << c.nom;
    }
    // Three changes are enough.
    EXPECT_TRUE(evaluerMesure(suivre({60, 59, 58, 57})).pourcentage);
}

TEST(Pourcentage, rapportEtJson)
{
    ResultatPourcentage p;
    p.baisse = 12.0;
    p.fenetre = 3780.0;
    p.parHeure = 11.4;
    p.parHeureMin = 10.7;
    p.parHeureMax = 12.1;
    p.incertitude = 6.0;
    p.autonomiePleine = 100.0 / 11.4 * 60.0;
    p.changements = 12;
    MesurePrecise mesure;
    mesure.pourcentage = p;
    EXPECT_EQ(formaterMesure(mesure),
              "Mesure precise : 12 % en 1 h 03 min, soit 11,4 % par heure a plus ou moins 6,0 % (intervalle de "
              "confiance a 95 %) ; batterie pleine : 8 h 46 min\n"
              "Attention : la batterie ne donne que son pourcentage ; la mesure suit ses 12 changements.\n");
    nlohmann::json objet = precisEnJson(mesure);
    EXPECT_DOUBLE_EQ(objet["pourcentage_par_heure"].get<double>(), 11.4);
    EXPECT_DOUBLE_EQ(objet["pourcentage_par_heure_min"].get<double>(), 10.7);
    EXPECT_DOUBLE_EQ(objet["pourcentage_par_heure_max"].get<double>(), 12.1);
    EXPECT_TRUE(objet["puissance_w"].is_null());
    EXPECT_TRUE(objet["pleine_wh"].is_null());
    // With the full capacity: the power too.
    p.pleine = 50.0;
    p.puissance = 5.7;
    p.puissanceMin = 5.35;
    p.puissanceMax = 6.05;
    mesure.pourcentage = p;
    EXPECT_NE(formaterMesure(mesure).find("\nPuissance : 5,7 W en moyenne, pour une pleine charge de 50,0 Wh\n"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(precisEnJson(mesure)["puissance_w"].get<double>(), 5.7);
}

TEST(Mesure, statutInconnuNeRefusePas)
{
    // Some batteries say "Unknown" while they discharge: that is no charging state.
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    EXPECT_TRUE(evaluerMesure(relever(jauge, 60)).resultat);
}

}  // namespace

namespace {

// Every way the model's gauges misbehave, at several phases: the truth lies
// in the stated interval, or the refusal is a true one.
TEST(Mesure, jaugesReellesDansLeurIntervalle)
{
    const Defaut defauts[] = {Defaut::aucun,
                              Defaut::pourcentage,
                              Defaut::tensionBruitee,
                              Defaut::recalibrage,
                              Defaut::irreguliere,
                              Defaut::lectureRatee,
                              Defaut::tensionQuiBaisse,
                              Defaut::deuxBatteries,
                              Defaut::recalibrageBas,
                              Defaut::changeDeRegime,
                              Defaut::rafale,
                              Defaut::controleur,
                              Defaut::publicationTardive,
                              Defaut::alternance};
    for (const Defaut defaut : defauts) {
        int couverts = 0;
        int resultats = 0;
        for (int tirage = 0; tirage < 20; ++tirage) {
            Jauge jauge;
            jauge.defaut = defaut;
            jauge.parSeconde = quinzeWatts;
            // Behind a controller, a gauge of its own second: the two clocks slide.
            jauge.periode = defaut == Defaut::controleur ? 1.02 : 8;
            // Published by a thread: a gauge of its own second and fine steps.
            if (defaut == Defaut::publicationTardive) {
                jauge.periode = 1.0;
                jauge.pas = 100.0;
            }
            jauge.phase = 0.4 * tirage;
            jauge.graine = static_cast<std::uint64_t>(tirage) + 1;
            if (defaut == Defaut::tensionQuiBaisse) {
                jauge.unite = Unite::charge;
                jauge.pleine = 4e6;
                jauge.depart = 2.5e6;
                jauge.pas = 1e3;
                jauge.parSeconde = 15e6 / 12.0 / 3600;
            }
            const MesurePrecise mesure = evaluerMesure(relever(jauge, 300));
            if (!mesure.resultat) {
                // Counters no finer than the percent move too seldom for a 300 s test at 15 W.
                EXPECT_EQ(mesure.refus, Refus::tropPeuDeChangements) << static_cast<int>(defaut);
                continue;
            }
            ++resultats;
            const ResultatPrecis& r = *mesure.resultat;
            // A drain that changed has no truth but its mean over the window measured.
            const double vraie = autonomieVraieEntre(jauge, r.droite.debut, r.droite.fin);
            couverts += r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax ? 1 : 0;
            EXPECT_EQ(r.compteursGrossiers, defaut == Defaut::pourcentage) << static_cast<int>(defaut);
            const bool change =
                defaut == Defaut::changeDeRegime || defaut == Defaut::rafale || defaut == Defaut::alternance;
            EXPECT_EQ(r.reguliere, !change) << static_cast<int>(defaut) << " " << tirage;
        }
        EXPECT_GE(couverts, resultats * 9 / 10) << static_cast<int>(defaut);
        if (defaut != Defaut::pourcentage) {
            EXPECT_EQ(resultats, 20) << static_cast<int>(defaut);
        }
    }
}

// A gauge published by a thread that sleeps a second after each publication
// on a busy machine shows some updates a second late, others two at once:
// in a short test neither may pass for a recalibration, and the interval
// widens by that lateness.
TEST(Mesure, publicationTardiveDansSonIntervalle)
{
    for (const int duree : {12, 15, 20, 30}) {
        int couverts = 0;
        constexpr int tirages = 40;
        for (int tirage = 0; tirage < tirages; ++tirage) {
            Jauge jauge;
            jauge.defaut = Defaut::publicationTardive;
            jauge.parSeconde = quinzeWatts;
            jauge.periode = 1.0;
            jauge.pas = 100.0;
            jauge.phase = (tirage + 0.5) / tirages;
            jauge.graine = static_cast<std::uint64_t>(tirage) + 1;
            const MesurePrecise mesure = evaluerMesure(relever(jauge, duree));
            ASSERT_TRUE(mesure.resultat) << duree << " s: " << raisonRefus(mesure);
            const ResultatPrecis& r = *mesure.resultat;
            const double vraie = autonomieVraie(jauge);
            couverts += r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax ? 1 : 0;
        }
        EXPECT_GE(couverts, tirages * 95 / 100) << duree << " s";
    }
}

// A firmware's clock is never the sampler's: updates every 1.02, 2.03 or
// 8.1 s beat against readings each second, with fine steps and coarse ones,
// the whole test long and when the program stops once within 2 %.
TEST(Mesure, jaugesQuiBattentContreLEchantillonnage)
{
    for (const double periode : {1.02, 2.03, 8.1}) {
        for (const double pas : {100.0, 10e3}) {
            int couverts = 0;
            int arretsCouverts = 0;
            for (int tirage = 0; tirage < 20; ++tirage) {
                Jauge jauge;
                jauge.parSeconde = quinzeWatts;
                jauge.periode = periode;
                jauge.pas = pas;
                jauge.phase = periode * tirage / 20.0;
                const std::vector<Releve> releves = relever(jauge, 120);
                const MesurePrecise mesure = evaluerMesure(releves);
                ASSERT_TRUE(mesure.resultat) << periode << " " << pas << ": " << raisonRefus(mesure);
                const double vraie = autonomieVraie(jauge);
                const ResultatPrecis& r = *mesure.resultat;
                couverts += r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax ? 1 : 0;
                // The first reading at which --precision 2 would stop.
                for (std::size_t k = 2; k <= releves.size(); ++k) {
                    const MesurePrecise enCours =
                        evaluerMesure(std::vector<Releve>(releves.begin(), releves.begin() + static_cast<long>(k)));
                    if (enCours.resultat && enCours.resultat->incertitude <= 2.0) {
                        const ResultatPrecis& a = *enCours.resultat;
                        arretsCouverts += a.autonomiePleineMin <= vraie && vraie <= a.autonomiePleineMax ? 1 : 0;
                        break;
                    }
                    arretsCouverts += k == releves.size() ? 1 : 0;
                }
            }
            EXPECT_GE(couverts, 19) << periode << " s, " << pas << " uWh";
            EXPECT_GE(arretsCouverts, 19) << periode << " s, " << pas << " uWh";
        }
    }
}

// A burst of three updates at the start falls like a downward recalibration
// would: either way, the interval holds the true mean.
TEST(Mesure, uneRafaleNEstPasUnRecalibrage)
{
    int couverts = 0;
    for (int tirage = 0; tirage < 20; ++tirage) {
        Jauge jauge;
        jauge.defaut = Defaut::rafale;
        jauge.parSeconde = 13.5 * quinzeWatts / 15;
        jauge.periode = 8;
        jauge.bascule = 60;
        jauge.phase = 0.4 * tirage;
        const MesurePrecise mesure = evaluerMesure(relever(jauge, 120));
        ASSERT_TRUE(mesure.resultat) << raisonRefus(mesure);
        const ResultatPrecis& r = *mesure.resultat;
        const double vraie = autonomieVraieEntre(jauge, r.droite.debut, r.droite.fin);
        couverts += r.autonomiePleineMin <= vraie && vraie <= r.autonomiePleineMax ? 1 : 0;
    }
    EXPECT_GE(couverts, 19);
}

// Batteries of two units: only charge that left counts, never a voltage that moves.
TEST(Mesure, unitesMelangeesSansEnergieFantome)
{
    const auto relevesMelanges = [](double wattsParBatterie, double chuteDeTension) {
        std::vector<Releve> releves;
        for (int t = 0; t <= 20; ++t) {
            Releve r;
            r.instant = t;
            const double parSeconde = wattsParBatterie * 1e6 / 3600;  // µWh/s, and µAh/s at 11.4 V below
            r.energie = Compteurs{std::floor((30e6 - parSeconde * t) / 1e3) * 1e3, 50e6, std::nullopt};
            r.charge = Compteurs{std::floor((3e6 - parSeconde / 11.4 * t) / 1e3) * 1e3, 4e6, std::nullopt};
            r.tensionCharge = 11.4e6 - (t >= 3 ? chuteDeTension : 0.0) - (wattsParBatterie == 0 ? 1e3 * t : 0.0);
            r.pourcentage = 60;
            releves.push_back(r);
        }
        return releves;
    };
    // No counter moves, the voltage falls 1 mV a second: nothing was used.
    EXPECT_EQ(evaluerMesure(relevesMelanges(0, 0)).refus, Refus::tropPeuDeChangements);
    // 7.5 W each, the voltage drops 20 mV once: 15 W in all.
    const MesurePrecise mesure = evaluerMesure(relevesMelanges(7.5, 20e3));
    ASSERT_TRUE(mesure.resultat) << raisonRefus(mesure);
    EXPECT_NEAR(mesure.resultat->puissance, 15.0, 0.6);
}

TEST(Mesure, bruitEtLecturesRatees)
{
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    // A counter that ticks up by a step or two now and then, and a read that fails.
    const MesurePrecise mesure = evaluerMesure(relever(jauge, 120, [](Releve& r) {
        if (static_cast<int>(r.instant) % 10 == 5) {
            r.energie->maintenant += 20e3;
        }
        if (static_cast<int>(r.instant) == 50) {
            r.energie.reset();
        }
    }));
    ASSERT_TRUE(mesure.resultat) << raisonRefus(mesure);
    EXPECT_NEAR(mesure.resultat->puissance, 15.0, 15.0 * mesure.resultat->incertitude / 100);
}

TEST(Mesure, precisionAtteinte)
{
    Jauge jauge;
    jauge.parSeconde = quinzeWatts;
    jauge.periode = 1;
    const MesurePrecise apres30 = evaluerMesure(relever(jauge, 30));
    ASSERT_TRUE(apres30.resultat);
    const double incertitude = apres30.resultat->incertitude;
    EXPECT_TRUE(precisionAtteinte(apres30, 30, incertitude + 0.1));
    EXPECT_FALSE(precisionAtteinte(apres30, 30, incertitude - 0.1));
    // Never before 10 s, whatever the interval says.
    EXPECT_FALSE(precisionAtteinte(apres30, 9.9, 50));
    EXPECT_FALSE(precisionAtteinte(evaluerMesure({}), 30, 50));
}

}  // namespace
