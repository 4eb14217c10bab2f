#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mesure/analyse.h"
#include "mesure/journal.h"
#include "mesure/precis.h"
#include "rapport/analyse.h"
#include "rapport/essai.h"
#include "rapport/graphique.h"
#include "rapport/phases.h"
#include "rapport/precis.h"
#include "support/jauge_simulee.h"

namespace {

constexpr double watt = 1e6 / 3600;  // µWh per second

// A discharge whose drain changes at known instants, on a gauge of 10 mWh
// steps updating every 8 s (1 mAh at 12 V in charge), read each second.
struct Cas {
    const char* nom;
    std::vector<Regime> regimes;   // the first from 0 s
    std::vector<double> bascules;  // the instants the phases should change at
    Defaut defaut = Defaut::aucun;
    Unite unite = Unite::energie;
    int duree = 1800;
};

JaugeSimulee jaugeDe(const Cas& cas)
{
    JaugeSimulee jauge;
    jauge.parSeconde = watt;
    jauge.periode = 8.0;
    jauge.defaut = cas.defaut;
    jauge.regimes = cas.regimes;
    jauge.unite = cas.unite;
    if (cas.unite == Unite::charge) {
        jauge.pleine = 4e6;
        jauge.depart = 2.4e6;
        jauge.pas = 1e3;
        jauge.parSeconde = watt / 12.0;
    }
    return jauge;
}

}  // namespace

TEST(Phases, retrouveLesRegimesEtLeursPuissances)
{
    const Cas cas[] = {
        {"deux", {{0, 15}, {900, 8}}, {900}},
        {"trois", {{0, 10}, {600, 6}, {1200, 20}}, {600, 1200}},
        {"rafaleCourte", {{0, 10}, {800, 30}, {920, 10}}, {800, 920}},
        {"stableTensionBruitee", {{0, 15}}, {}, Defaut::tensionBruitee, Unite::charge},
        // Energy as charge times a wandering voltage: the counter moves by noise at every reading.
        {"tensionBruiteeEnEnergie", {{0, 15}, {1800, 8}}, {1800}, Defaut::tensionBruitee, Unite::energie, 3600},
        {"recalibrageEnCours", {{0, 15}, {900, 8}}, {900}, Defaut::recalibrageBas},
        {"enCharge", {{0, 15}, {900, 8}}, {900}, Defaut::aucun, Unite::charge},
        {"stable", {{0, 15}}, {}},
    };
    for (const Cas& c : cas) {
        const JaugeSimulee jauge = jaugeDe(c);
        std::vector<Releve> releves;
        for (int t = 0; t <= c.duree; ++t) {
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        ASSERT_TRUE(mesure.resultat) << c.nom << ": " << raisonRefus(mesure);
        const ResultatPrecis& r = *mesure.resultat;
        std::string vues;
        for (const Phase& p : r.phases) {
            vues += " [" + std::to_string(p.debut) + ", " + std::to_string(p.fin) + "] " + std::to_string(p.puissance) +
                    " +-" + std::to_string(p.incertitude) + "%";
        }
        ASSERT_EQ(r.phases.size(), c.bascules.size() + 1) << c.nom << vues;
        EXPECT_EQ(r.reguliere, c.bascules.empty()) << c.nom;
        // W per µ-unit a second: charge turns into energy at the gauge's 12 V.
        const double versWatts = 3600 / 1e6 * (c.unite == Unite::charge ? 12.0 : 1.0);
        for (std::size_t i = 0; i < r.phases.size(); ++i) {
            const Phase& p = r.phases[i];
            if (i > 0) {
                EXPECT_NEAR(p.debut, c.bascules[i - 1], 2 * jauge.periode) << c.nom << " phase " << i;
                EXPECT_EQ(p.debut, r.phases[i - 1].fin) << c.nom;
            }
            // The steady drain of the regime the phase lies in.
            double vraie = 0.0;
            for (const Regime& regime : c.regimes) {
                vraie = regime.depuis <= (p.debut + p.fin) / 2 ? regime.facteur : vraie;
            }
            EXPECT_LE(p.puissanceMin, vraie) << c.nom << " phase " << i;
            EXPECT_GE(p.puissanceMax, vraie) << c.nom << " phase " << i;
            EXPECT_NEAR(p.autonomiePleine, r.pleine / p.puissance * 60, 1e-9) << c.nom;
        }
        EXPECT_EQ(r.phases.front().debut, r.droite.debut) << c.nom;
        EXPECT_EQ(r.phases.back().fin, r.droite.fin) << c.nom;
        // The mean of the whole is the energy over the time, inside its interval.
        const double moyenne = parSecondeVraie(jauge, r.droite.debut, r.droite.fin) * versWatts;
        EXPECT_LE(r.puissanceMin, moyenne) << c.nom;
        EXPECT_GE(r.puissanceMax, moyenne) << c.nom;
    }
}

// What the analysis of a log says of them: one line per phase in text, the
// phases in JSON, one line each on the chart; a steady log as before.
TEST(Phases, ditesParLAnalyseEtDessinees)
{
    for (const bool change : {true, false}) {
        Cas cas{"deux", {{0, 15}}, {}};
        if (change) {
            cas.regimes.push_back(Regime{900, 8});
        }
        const JaugeSimulee jauge = jaugeDe(cas);
        std::string texte = enteteJournal();
        for (int t = 0; t <= cas.duree; ++t) {
            texte += ligneJournal(releveA(jauge, t));
        }
        const LectureJournal lecture = lireJournal(texte);
        ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
        const AnalyseJournal a = analyserJournal(lecture.journal);
        const std::string rapport = formaterAnalyse(a);
        const auto objet = nlohmann::json::parse(analyseJson(a, Statut::reussi));
        const std::string svg = dessinerGraphique(lecture.journal, a);
        if (!change) {
            EXPECT_EQ(rapport.find("Phase "), std::string::npos) << rapport;
            EXPECT_EQ(objet["precis"]["phases"].size(), 1U);
            EXPECT_NE(svg.find("id=\"droite\""), std::string::npos);
            EXPECT_EQ(svg.find("id=\"phase-1\""), std::string::npos);
            continue;
        }
        EXPECT_NE(rapport.find("Phase 1 : de 0 h 00 min a 0 h 15 min, 15,0 W a plus ou moins "), std::string::npos)
            << rapport;
        EXPECT_NE(rapport.find("Phase 2 : de 0 h 15 min a 0 h 30 min, 8,0 W a plus ou moins "), std::string::npos)
            << rapport;
        EXPECT_NE(rapport.find(" % ; batterie pleine : 6 h 1"), std::string::npos) << rapport;
        const auto& phases = objet["precis"]["phases"];
        ASSERT_EQ(phases.size(), 2U);
        EXPECT_NEAR(phases[1]["puissance_w"].template get<double>(), 8.0, 0.1);
        EXPECT_LE(phases[1]["puissance_min_w"].template get<double>(), 8.0);
        EXPECT_GE(phases[1]["puissance_max_w"].template get<double>(), 8.0);
        EXPECT_NEAR(phases[0]["energie_wh"].template get<double>(), 15.0 * 900 / 3600, 0.1);
        EXPECT_NEAR(phases[1]["autonomie_pleine_min"].template get<double>(), 50.0 / 8.0 * 60, 8.0);
        EXPECT_EQ(phases[0]["fin_s"], phases[1]["debut_s"]);
        for (const char* id : {"id=\"phase-1\"", "id=\"phase-2\"", ">Phase 2 : 8,0 W<"}) {
            EXPECT_NE(svg.find(id), std::string::npos) << id;
        }
        EXPECT_EQ(svg.find("id=\"droite\""), std::string::npos);
    }
}

// A drain that alternates faster than a phase can last (3.5 and 6.5 W by
// turns every 61 s, five hours): one phase, its mean, said unsteady, on a
// coarse gauge and on a fine one that sees every turn.
TEST(Phases, uneAlternanceRapideNEnFaitPas)
{
    struct Jauge {
        const char* nom;
        double pas;
        double periode;
    };
    for (const Jauge& g : {Jauge{"10 mWh, 8 s", 10e3, 8.0}, Jauge{"1 mWh, 1 s", 1e3, 1.0}}) {
        JaugeSimulee jauge;
        jauge.defaut = Defaut::alternance;
        jauge.parSeconde = 5 * watt;
        jauge.pas = g.pas;
        jauge.periode = g.periode;
        std::vector<Releve> releves;
        for (int t = 0; t <= 5 * 3600; ++t) {
            releves.push_back(releveA(jauge, t));
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        ASSERT_TRUE(mesure.resultat) << g.nom;
        const ResultatPrecis& r = *mesure.resultat;
        ASSERT_EQ(r.phases.size(), 1U) << g.nom;
        EXPECT_FALSE(r.reguliere) << g.nom;
        EXPECT_FALSE(r.phases[0].reguliere) << g.nom;
        const double moyenne = parSecondeVraie(jauge, r.phases[0].debut, r.phases[0].fin) * 3600 / 1e6;
        EXPECT_LE(r.phases[0].puissanceMin, moyenne) << g.nom;
        EXPECT_GE(r.phases[0].puissanceMax, moyenne) << g.nom;
        EXPECT_EQ(phasesEnJson(r.phases, true)[0]["decharge_reguliere"], false) << g.nom;
    }
    // Beside steady phases, such a stretch says so on its line.
    Phase stable;
    stable.puissance = 15.0;
    Phase agitee = stable;
    agitee.reguliere = false;
    const std::string lignes = lignesPhases({stable, agitee}, true);
    EXPECT_EQ(lignes.find("(la consommation a change"), lignes.rfind("(la consommation a change")) << lignes;
    EXPECT_NE(lignes.find("Phase 2 : de 0 h 00 min a 0 h 00 min, 15,0 W a plus ou moins 0,0 % (la consommation a "
                          "change : sa moyenne) ; batterie pleine : "),
              std::string::npos)
        << lignes;
}
