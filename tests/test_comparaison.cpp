/*
 * Tests the comparison of two battery logs. Each side is built from a simulated gauge with a
 * chosen draw, update period and phase. It is written out as log text, read back, analysed,
 * checked by peutComparer and only then compared, and the formatted French report is searched for
 * key phrases.
 */
#include <gtest/gtest.h>

#include <string>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "mesure/journal.h"
#include "rapport/comparaison.h"
#include "rapport/textes.h"
#include "support/jauge_simulee.h"

namespace {

constexpr double watt = 1e6 / 3600;  // µWh per second

// The analysis of a log of duree seconds, one reading a second, of a
// battery drawing watts on a gauge of 10 mWh steps updating every periode.
AnalyseJournal analyse(double watts, int duree, double periode, double phase, double pleine = 50e6)
{
    JaugeSimulee jauge;
    jauge.parSeconde = watts * watt;
    jauge.periode = periode;
    jauge.phase = phase;
    jauge.pleine = pleine;
    // The readings go through the log's text form and parser, as a saved log would, so duree
    // seconds give duree + 1 lines.
    std::string texte = enteteJournal();
    for (int t = 0; t <= duree; ++t) {
        texte += ligneJournal(releveA(jauge, t));
    }
    const LectureJournal lecture = lireJournal(texte);
    // EXPECT rather than ASSERT because gtest's ASSERT needs a void function, and this one returns
    // the analysis.
    EXPECT_EQ(lecture.defaut, DefautJournal::aucun);
    return analyserJournal(lecture.journal);
}

Comparaison comparerA(const AnalyseJournal& a, const AnalyseJournal& b)
{
    EXPECT_EQ(peutComparer(a, b), RefusComparaison::aucun);
    // The two names come back in the report, as "(a.csv, 20 min 00 s)".
    return comparer(a, "a.csv", b, "b.csv");
}

}  // namespace

TEST(Comparaison, memesConsommationsSansDifference)
{
    for (const double phase : {0.3, 2.9, 6.1}) {
        // The phases add to 7.7, so B's are 7.4, 4.8 and 1.6. The same draw, seen through gauge
        // steps falling at other moments, must not count as a difference.
        const Comparaison c = comparerA(analyse(15, 300, 8, phase), analyse(15, 300, 8, 7.7 - phase));
        EXPECT_FALSE(c.significative) << phase;
        EXPECT_LE(c.differenceMin, 0.0);
        EXPECT_GE(c.differenceMax, 0.0);
        EXPECT_TRUE(c.memeBatterie);
        const std::string texte = formaterComparaison(c);
        EXPECT_NE(texte.find("Pas de difference mesurable a plus ou moins "), std::string::npos) << texte;
    }
}

TEST(Comparaison, dixPourCentDEcartSurDeLongsTests)
{
    // 13.5 W against 15 W over 1200 s is 1.5 W less, or 10 %, and 1200 s prints as 20 min 00 s.
    const Comparaison c = comparerA(analyse(15, 1200, 8, 1.1), analyse(13.5, 1200, 8, 4.2));
    ASSERT_TRUE(c.significative);
    EXPECT_LE(c.differenceMin, -1.5);
    EXPECT_GE(c.differenceMax, -1.5);
    EXPECT_NEAR(c.differencePct, -10.0, 1.0);
    EXPECT_FALSE(c.dureeNecessaire);
    const std::string texte = formaterComparaison(c);
    EXPECT_NE(texte.find("A : 15,0 W a plus ou moins "), std::string::npos) << texte;
    EXPECT_NE(texte.find(" % (a.csv, 20 min 00 s)\nB : 13,5 W a plus ou moins "), std::string::npos) << texte;
    EXPECT_NE(texte.find("\nDifference : B consomme 1,5 W de moins que A (10,"), std::string::npos) << texte;
    EXPECT_NE(texte.find(" %), a plus ou moins 0,"), std::string::npos) << texte;
    EXPECT_NE(texte.find(" W (intervalle de confiance a 95 %)\nAutonomie batterie pleine : 20"), std::string::npos)
        << texte;
    // And the other way round: B draws more.
    const Comparaison inverse = comparerA(analyse(13.5, 1200, 8, 4.2), analyse(15, 1200, 8, 1.1));
    // Reversed, the 1.5 W is taken over 13.5 W: 11.1 %, hence "(11,".
    EXPECT_NE(formaterComparaison(inverse).find("B consomme 1,5 W de plus que A (11,"), std::string::npos);
}

// Short tests on a gauge that updates every 30 s cannot tell 5 % apart;
// the duration the comparison asks for, when run, does.
TEST(Comparaison, tropCourtPuisAssezLong)
{
    // 14.25 W is 5 % under 15 W, and two minutes give a 30 s gauge only about four steps.
    const Comparaison court = comparerA(analyse(15, 120, 30, 5), analyse(14.25, 120, 30, 17));
    ASSERT_FALSE(court.significative);
    ASSERT_TRUE(court.dureeNecessaire);
    EXPECT_NE(formaterComparaison(court).find("chaque test devrait durer au moins "), std::string::npos);
    // The cast truncates the suggested duration to whole seconds.
    const int duree = static_cast<int>(*court.dureeNecessaire);
    const Comparaison long_ = comparerA(analyse(15, duree, 30, 5), analyse(14.25, duree, 30, 17));
    EXPECT_TRUE(long_.significative) << duree;
    EXPECT_LE(long_.differenceMin, -0.75) << duree;
    EXPECT_GE(long_.differenceMax, -0.75) << duree;
}

TEST(Comparaison, autreBatterieEtRefus)
{
    // Only the full capacity differs, 40e6 against the default 50e6.
    const Comparaison c = comparerA(analyse(15, 300, 8, 1), analyse(15, 300, 8, 2, 40e6));
    EXPECT_FALSE(c.memeBatterie);
    EXPECT_NE(formaterComparaison(c).find("Attention : A et B ne viennent pas de la meme batterie"), std::string::npos);

    // No draw gives no mean power. The refusal names the side that lacks it, A or B, whichever
    // order is passed.
    const AnalyseJournal plat = analyse(0, 30, 8, 1);
    const AnalyseJournal bon = analyse(15, 300, 8, 1);
    EXPECT_EQ(peutComparer(plat, bon), RefusComparaison::mesureA);
    EXPECT_EQ(peutComparer(bon, plat), RefusComparaison::mesureB);
    EXPECT_NE(messageComparaisonImpossible(RefusComparaison::mesureB, "a.csv", bon, "b.csv", plat)
                  .find("Comparaison impossible : pas de puissance moyenne dans b.csv ("),
              std::string::npos);
}
