#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mesure/analyse.h"
#include "mesure/journal.h"
#include "rapport/analyse.h"
#include "rapport/essai.h"
#include "rapport/precis.h"
#include "rapport/textes.h"
#include "support/jauge_simulee.h"

namespace {

constexpr double quinzeWatts = 15e6 / 3600;  // µWh per second

// Readings of a stepped gauge once a second, from 0 to secondes, as the
// sampler takes them, and as a log's.
std::vector<Releve> releverBrut(const JaugeSimulee& jauge, int secondes)
{
    std::vector<Releve> releves;
    for (int t = 0; t <= secondes; ++t) {
        releves.push_back(releveA(jauge, t));
    }
    return releves;
}

JournalLu relever(const JaugeSimulee& jauge, int secondes)
{
    return enJournal(releverBrut(jauge, secondes));
}

// The log the program writes for these readings.
std::string journalDe(const std::vector<Releve>& releves, const std::optional<ColonnesDecharge>& decharge = {})
{
    std::string texte = enteteJournal(decharge);
    for (const auto& releve : releves) {
        texte += ligneJournal(releve, decharge);
    }
    return texte;
}

JaugeSimulee quinzeWattsA60()
{
    JaugeSimulee jauge;
    jauge.parSeconde = quinzeWatts;
    return jauge;
}

TEST(Lecture, allerRetour)
{
    const auto releves = releverBrut(quinzeWattsA60(), 30);
    for (const bool decharge : {false, true}) {
        const auto colonnes = decharge ? std::optional<ColonnesDecharge>(ColonnesDecharge{5, 600}) : std::nullopt;
        const LectureJournal lecture = lireJournal(journalDe(releves, colonnes));
        ASSERT_EQ(lecture.defaut, DefautJournal::aucun) << decharge;
        const JournalLu& j = lecture.journal;
        ASSERT_EQ(j.releves.size(), releves.size());
        EXPECT_FALSE(j.ligneCoupee);
        for (std::size_t i = 0; i < releves.size(); ++i) {
            EXPECT_NEAR(j.releves[i].instant, releves[i].instant, 5e-4);
            EXPECT_EQ(pourcentageDe(j.releves[i]), releves[i].pourcentage);
            EXPECT_EQ(uniteDe(j, j.releves[i]), UniteJournal::energie);
            EXPECT_DOUBLE_EQ(maintenantDe(j, j.releves[i]), releves[i].energie->maintenant);
        }
        // A rundown's log gives its full charge and how it was to end; another is derived.
        EXPECT_EQ(j.pleineDeduite, !decharge);
        // Derived, it is off by the gauge's rounding: half a point in 60.
        EXPECT_NEAR(pleineDe(j, j.releves.back()), 50e6, decharge ? 0.0 : 50e6 * 0.015);
        EXPECT_EQ(j.jusqua, decharge ? std::optional<int>(5) : std::nullopt);
        EXPECT_EQ(j.duree, decharge ? std::optional<int>(600) : std::nullopt);
    }
}

TEST(Lecture, fichiersQuiNeSontPasDesJournaux)
{
    // As version 1.1 wrote it: older logs still read.
    const std::string entete = "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur\n";
    const std::string bonne = "0.000,60,30000000,,11400000,15000000,0\n";
    const std::string suivante = "1.000,60,29990000,,11400000,15000000,0\n";
    const struct {
        const char* nom;
        std::string texte;
        DefautJournal defaut;
        std::size_t ligne;
    } cas[] = {
        {"vide", "", DefautJournal::vide, 1},
        {"binaire", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), DefautJournal::pasUnJournal, 1},
        {"autreCsv", "a,b,c\n1,2,3\n", DefautJournal::pasUnJournal, 1},
        {"enteteTronque", "t_s,pourcentage,energie_uwh\n" + bonne, DefautJournal::pasUnJournal, 1},
        {"enteteSeul", entete, DefautJournal::sansReleve, 1},
        {"coupeApresLEntete", entete + "0.000,6", DefautJournal::sansReleve, 2},
        {"ligneIllisible", entete + bonne + "n'importe quoi\n" + suivante, DefautJournal::ligneIllisible, 3},
        {"champEnMoins", entete + bonne + "0.5,60,,,,,\n" + suivante, DefautJournal::ligneIllisible, 3},
        {"ligneVide", entete + bonne + "\n" + suivante, DefautJournal::ligneIllisible, 3},
        {"tempsQuiRecule", entete + suivante + bonne + suivante, DefautJournal::tempsQuiRecule, 3},
        {"pourcentage", entete + "0.000,101,30000000,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"secteur", entete + "0.000,60,30000000,,,,2\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"nombreInfini", entete + "0.000,60,inf,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        // Beyond what a battery reports: sums would overflow, durations wrap.
        {"instantDeDixAns", entete + "315576000,60,30000000,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"instantEnorme", entete + "1e300,60,30000000,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"energieEnorme", entete + "0.000,60,1e308,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"energieNegative", entete + "0.000,60,-5,,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"chargeEnorme", entete + "0.000,60,,1e10,,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"tensionEnorme", entete + "0.000,60,30000000,,1e8,,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"puissanceEnorme", entete + "0.000,60,30000000,,,-2e10,0\n" + suivante, DefautJournal::ligneIllisible, 2},
        {"pleineEnorme",
         enteteJournal(ColonnesDecharge{5, std::nullopt}) + "0.000,60,30000000,,,,0,1e300,,5,\n" +
             "1.000,60,29990000,,,,0,50000000,,5,\n",
         DefautJournal::ligneIllisible, 2},
        {"ligneSansFin", entete + bonne + std::string(70000, '0') + "\n" + suivante, DefautJournal::ligneIllisible, 3},
        {"enteteSansFin", "t_s," + std::string(70000, 'x'), DefautJournal::pasUnJournal, 1},
    };
    for (const auto& c : cas) {
        const LectureJournal lecture = lireJournal(c.texte);
        EXPECT_EQ(lecture.defaut, c.defaut) << c.nom;
        EXPECT_EQ(lecture.ligne, c.ligne) << c.nom;
        EXPECT_FALSE(messageDefautJournal("j.csv", lecture.defaut, lecture.ligne).empty());
    }
    EXPECT_EQ(messageDefautJournal("j.csv", DefautJournal::ligneIllisible, 3),
              "Journal j.csv : la ligne 3 est illisible.");
    EXPECT_EQ(messageDefautJournal("j.csv", DefautJournal::tempsQuiRecule, 3),
              "Journal j.csv : la ligne 3 remonte le temps (son t_s precede celui de la ligne d'avant).");
    // What the first bytes read tell already: no need to read /dev/zero to its end.
    for (const std::string& debut : {std::string(), std::string("t"), std::string("t_s,"), entete, std::string("\xEF"),
                                     std::string("\xEF\xBB\xBF"), std::string("\xEF\xBB\xBFt_s,")}) {
        EXPECT_TRUE(peutEtreUnJournal(debut)) << debut;
    }
    for (const std::string& debut : {std::string(4096, '\0'), std::string("x"), std::string("t_x,"),
                                     std::string("\xEF\xBBt"), std::string("\xEF\xBB\xBF\xEF\xBB\xBFt_s,")}) {
        EXPECT_FALSE(peutEtreUnJournal(debut)) << debut;
    }
}

TEST(Lecture, derniereLigneCoupee)
{
    const auto releves = releverBrut(quinzeWattsA60(), 10);
    const std::string entier = journalDe(releves);
    const std::string avantDerniere = entier.substr(0, entier.rfind('\n', entier.size() - 2) + 1);
    const std::size_t finEntete = entier.find('\n') + 1;
    const std::string premierReleve = entier.substr(finEntete, entier.find('\n', finEntete) + 1 - finEntete);
    const struct {
        const char* nom;
        std::string texte;
        std::size_t releves;
        std::optional<std::size_t> coupee;
    } cas[] = {
        {"entier", entier, 11, std::nullopt},
        {"auMilieuDUnNombre", entier.substr(0, entier.size() - 12), 10, 12},
        {"sansSonSautDeLigne", entier.substr(0, entier.size() - 1), 10, 12},
        // The file system's tail after a cut: zeros where the line was to be.
        {"zeros", avantDerniere + std::string(40, '\0'), 10, 12},
        {"zerosEtSautDeLigne", avantDerniere + std::string(40, '\0') + "\n", 10, 12},
        // A line that reads, yet before the one above it: last, it is a cut's tail too.
        {"auDebutDuTemps", avantDerniere + premierReleve, 10, 12},
    };
    for (const auto& c : cas) {
        const LectureJournal lecture = lireJournal(c.texte);
        ASSERT_EQ(lecture.defaut, DefautJournal::aucun) << c.nom;
        EXPECT_EQ(lecture.journal.releves.size(), c.releves) << c.nom;
        EXPECT_EQ(lecture.journal.ligneCoupee, c.coupee) << c.nom;
    }
    // Written on Windows: CR LF.
    std::string windows;
    for (const char c : entier) {
        windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const LectureJournal lecture = lireJournal(windows);
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    EXPECT_EQ(lecture.journal.releves.size(), 11U);
    EXPECT_FALSE(lecture.journal.ligneCoupee);
}

TEST(Lecture, unitesMelangeesEtColonnesAjoutees)
{
    // Batteries of both units: the charge turned into energy at the line's
    // voltage; a column a later version adds is left alone.
    const std::string texte =
        "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh,pleine_uah,jusqua_pct,"
        "duree_s,nouvelle\n"
        "0.000,50,20000000,1000000,10000000,,0,40000000,2000000,10,,x\n"
        "1.000,50,19990000,1000000,,,0,40000000,2000000,10,,y\n";
    const LectureJournal lecture = lireJournal(texte);
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const JournalLu& j = lecture.journal;
    const auto& r = j.releves;
    ASSERT_EQ(r.size(), 2U);
    EXPECT_EQ(uniteDe(j, r[0]), UniteJournal::energie);
    EXPECT_DOUBLE_EQ(maintenantDe(j, r[0]), 30e6);  // 20 Wh + 1 Ah at 10 V
    EXPECT_DOUBLE_EQ(pleineDe(j, r[0]), 60e6);
    // No voltage on this line: the log's one voltage turns its charge into energy.
    EXPECT_EQ(uniteDe(j, r[1]), UniteJournal::energie);
    EXPECT_DOUBLE_EQ(maintenantDe(j, r[1]), 29.99e6);
    EXPECT_EQ(lecture.journal.jusqua, 10);
    EXPECT_FALSE(lecture.journal.duree);
}

TEST(Lecture, chaqueReleveGardeSesCapacites)
{
    // The full capacities and the step are kept once while they stay the
    // same: a reading after a change, and after a change back, reads its own.
    const std::string texte =
        "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh,pleine_uah,jusqua_pct,"
        "duree_s,arret,tension_charge_uv,granularite_uwh\n"
        "0.000,50,20000000,,,,0,40000000,,10,,,,100\n"
        "1.000,50,19990000,,,,0,40000000,,10,,,,100\n"
        "2.000,50,19980000,,,,0,39000000,,10,,,,\n"
        "3.000,50,19970000,,,,0,40000000,,10,,,,100\n";
    const LectureJournal lecture = lireJournal(texte);
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const JournalLu& j = lecture.journal;
    ASSERT_EQ(j.releves.size(), 4U);
    const double pleines[] = {40e6, 40e6, 39e6, 40e6};
    const std::optional<double> pas[] = {100.0, 100.0, std::nullopt, 100.0};
    for (std::size_t i = 0; i < j.releves.size(); ++i) {
        EXPECT_EQ(pleineDe(j, j.releves[i]), pleines[i]) << i;
        EXPECT_EQ(granulariteDe(j, j.releves[i]), pas[i]) << i;
        EXPECT_EQ(maintenantDe(j, j.releves[i]), 20e6 - 1e4 * static_cast<double>(i)) << i;
        EXPECT_FALSE(chargeDe(j, j.releves[i])) << i;
    }
    EXPECT_FALSE(j.pleineDeduite);
}

TEST(Lecture, parMorceaux)
{
    // Whatever the pieces the text comes in, the same log: each line is
    // whole when read.
    const auto releves = releverBrut(quinzeWattsA60(), 30);
    const std::string entier = journalDe(releves, ColonnesDecharge{5, 600});
    const std::string coupe = entier.substr(0, entier.size() - 7);
    const std::string abime = entier + "n'importe quoi\n";
    // Saved by an editor that puts a byte-order mark first: the same log.
    const std::string marque = "\xEF\xBB\xBF" + entier;
    for (const std::string* texte : {&entier, &coupe, &abime, &marque}) {
        const LectureJournal dUnCoup = lireJournal(*texte);
        if (texte == &marque) {
            EXPECT_EQ(dUnCoup.defaut, DefautJournal::aucun);
            EXPECT_EQ(dUnCoup.journal.releves.size(), releves.size());
            EXPECT_EQ(dUnCoup.journal.jusqua, std::optional<int>(5));
        }
        for (const std::size_t taille : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{4096}}) {
            LectureEnCours enCours;
            for (std::size_t debut = 0; debut < texte->size(); debut += taille) {
                lireMorceau(enCours, std::string_view(*texte).substr(debut, taille));
            }
            const LectureJournal lecture = finirLecture(enCours);
            EXPECT_EQ(lecture.defaut, dUnCoup.defaut) << taille;
            EXPECT_EQ(lecture.journal.ligneCoupee, dUnCoup.journal.ligneCoupee) << taille;
            ASSERT_EQ(lecture.journal.releves.size(), dUnCoup.journal.releves.size()) << taille;
            for (std::size_t i = 0; i < lecture.journal.releves.size(); ++i) {
                EXPECT_EQ(maintenantDe(lecture.journal, lecture.journal.releves[i]),
                          maintenantDe(dUnCoup.journal, dUnCoup.journal.releves[i]));
                EXPECT_EQ(pleineDe(lecture.journal, lecture.journal.releves[i]),
                          pleineDe(dUnCoup.journal, dUnCoup.journal.releves[i]));
            }
        }
    }
    // A stream that never ends is refused at its limit, whose line is told;
    // what follows is not read.
    LectureEnCours enCours;
    enCours.maxReleves = 10;
    ASSERT_TRUE(lireMorceau(enCours, enteteJournal()));
    std::size_t morceaux = 0;
    while (lireMorceau(enCours, ligneJournal(releves.front())) && morceaux < 100) {
        ++morceaux;
    }
    EXPECT_EQ(morceaux, 10U);
    const LectureJournal lecture = finirLecture(enCours);
    EXPECT_EQ(lecture.defaut, DefautJournal::tropDeReleves);
    EXPECT_EQ(lecture.ligne, 12U);
    EXPECT_EQ(messageDefautJournal("j.csv", lecture.defaut, lecture.ligne),
              "Journal j.csv : plus de 2678400 releves (un mois a un releve par seconde) a la ligne 12 : ce n'est pas "
              "le journal d'un test.");
}

TEST(Analyse, unJournalDuSeulPourcentage)
{
    // The percent alone, the full energy in its column: 30 % an hour on 50 Wh.
    JaugeSimulee jauge = quinzeWattsA60();
    jauge.defaut = Defaut::pourcentageSeul;
    jauge.depart = 45e6;
    std::string texte = "t_s,pourcentage,energie_uwh,charge_uah,tension_uv,puissance_uw,secteur,pleine_uwh\n";
    for (int t = 0; t <= 1800; t += 5) {
        texte += std::to_string(t) + ".000," + std::to_string(*releveA(jauge, t).pourcentage) + ",,,,,0,50000000\n";
    }
    const LectureJournal lecture = lireJournal(texte);
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const AnalyseJournal a = analyserJournal(lecture.journal);
    EXPECT_FALSE(a.mesure.resultat);
    ASSERT_TRUE(a.mesure.pourcentage) << raisonRefus(a.mesure);
    const ResultatPourcentage& p = *a.mesure.pourcentage;
    EXPECT_LE(p.parHeureMin, 30.0);
    EXPECT_GE(p.parHeureMax, 30.0);
    ASSERT_TRUE(p.puissance);
    EXPECT_LE(*p.puissanceMin, 15.0);
    EXPECT_GE(*p.puissanceMax, 15.0);
    const std::string rapport = formaterAnalyse(a);
    EXPECT_EQ(rapport.find("impossible"), std::string::npos) << rapport;
    EXPECT_NE(rapport.find("\nBaisse moyenne : "), std::string::npos) << rapport;
    EXPECT_NE(rapport.find("\nPleine charge : 50,0 Wh\n"), std::string::npos) << rapport;
}

TEST(Analyse, uneDechargeReguliere)
{
    JaugeSimulee jauge = quinzeWattsA60();
    jauge.periode = 8.0;
    const LectureJournal lecture = lireJournal(journalDe(releverBrut(jauge, 600)));
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const AnalyseJournal a = analyserJournal(lecture.journal);
    EXPECT_EQ(a.nombreReleves, 601U);
    EXPECT_DOUBLE_EQ(a.etendue, 600.0);
    EXPECT_EQ(a.decharge, 601U);
    EXPECT_EQ(a.pourcentageDebut, 60);
    EXPECT_EQ(a.pourcentageFin, 55);
    ASSERT_TRUE(a.consomme);
    EXPECT_NEAR(*a.consomme, 15.0 * 600 / 3600, 15.0 * 8 / 3600 + 0.01);  // within an update and a step
    ASSERT_TRUE(a.mesure.resultat) << raisonRefus(a.mesure);
    EXPECT_NEAR(a.mesure.resultat->puissance, 15.0, 0.15);
    ASSERT_TRUE(a.pleine);
    EXPECT_TRUE(a.pleineDeduite);
    EXPECT_NEAR(*a.pleine, 50.0, 50.0 * 0.015);
    // A stepped counter strays by an update's worth at most: 33 mWh of 50 Wh.
    ASSERT_TRUE(a.ecartMax);
    EXPECT_LT(*a.ecartMax, 0.1);
    EXPECT_EQ(a.fin, FinDecharge::journal);
    EXPECT_DOUBLE_EQ(a.instantFin, 600.0);
}

TEST(Analyse, unCompteurQuiCaleSEcarteDeLaDroite)
{
    // The counter stalls for two minutes, then drops 0.5 Wh at once.
    JaugeSimulee jauge = quinzeWattsA60();
    jauge.periode = 1.0;
    JournalLu journal = relever(jauge, 600);
    for (int t = 200; t < 320; ++t) {
        journal.releves[t].energie = journal.releves[199].energie;
    }
    const AnalyseJournal a = analyserJournal(journal);
    ASSERT_TRUE(a.ecartMax);
    // About 0.5 Wh of 50 Wh, the moment before it dropped.
    EXPECT_NEAR(*a.ecartMax, 1.0, 0.1);
    EXPECT_NEAR(a.instantEcart, 319.0, 1.0);
}

TEST(Analyse, commentFinitLaDecharge)
{
    const JournalLu releves = relever(quinzeWattsA60(), 20);
    const auto avec = [&releves](const std::function<void(std::vector<ReleveJournal>&)>& changer,
                                 std::optional<int> jusqua = std::nullopt, std::optional<int> duree = std::nullopt) {
        JournalLu journal = releves;
        changer(journal.releves);
        journal.jusqua = jusqua;
        journal.duree = duree;
        return analyserJournal(journal);
    };
    const auto rien = [](std::vector<ReleveJournal>&) {};
    const struct {
        const char* nom;
        AnalyseJournal analyse;
        FinDecharge fin;
        std::size_t decharge;
        double instant;
    } cas[] = {
        {"journal", avec(rien), FinDecharge::journal, 21, 20.0},
        {"secteur", avec([](auto& r) { r[12].surSecteur = r[13].surSecteur = true; }), FinDecharge::secteur, 12, 12.0},
        {"illisible", avec([](auto& r) {
             r.back().pourcentage = -1;
             r.back().energie = std::nan("");
         }),
         FinDecharge::illisible, 20, 20.0},
        {"remontee", avec([](auto& r) { r[15].energie += 1e6; }), FinDecharge::remontee, 15, 15.0},
        {"seuil", avec(rien, 59), FinDecharge::seuil, 21, 20.0},
        {"duree", avec(rien, 10, 20), FinDecharge::duree, 21, 20.0},
        {"arret", avec(rien, 10, 600), FinDecharge::arret, 21, 20.0},
        {"arretSansDuree", avec(rien, 10), FinDecharge::arret, 21, 20.0},
        {"secteurDesLeDebut", avec([](auto& r) { r[0].surSecteur = true; }), FinDecharge::secteur, 0, 0.0},
        // A log of the gauge alone: its rise ends the discharge, as the counter's does.
        {"jaugeQuiRemonte", avec([](auto& r) {
             for (std::size_t i = 0; i < r.size(); ++i) {
                 r[i].energie = std::nan("");
                 r[i].pourcentage = static_cast<std::int8_t>(i < 15 ? 40 - static_cast<int>(i) : 79);
             }
         }),
         FinDecharge::remontee, 15, 15.0},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(c.analyse.fin, c.fin) << c.nom;
        EXPECT_EQ(c.analyse.decharge, c.decharge) << c.nom;
        EXPECT_DOUBLE_EQ(c.analyse.instantFin, c.instant) << c.nom;
        EXPECT_FALSE(formaterAnalyse(c.analyse).empty());
    }
    // The discharge analysed stops before what ended it.
    const AnalyseJournal& secteur = cas[1].analyse;
    ASSERT_TRUE(secteur.mesure.resultat) << raisonRefus(secteur.mesure);
    EXPECT_DOUBLE_EQ(secteur.dureeDecharge, 11.0);
    // With no discharge at all, the measure says why.
    EXPECT_EQ(cas[8].analyse.mesure.refus, Refus::secteur);
    // A rundown that stopped above its threshold: what the gauge still held.
    const AnalyseJournal& arret = cas[6].analyse;
    ASSERT_TRUE(arret.restante);
    EXPECT_NEAR(*arret.restante, maintenantDe(releves, releves.releves.back()) / 1e6, 1e-9);
    EXPECT_EQ(arret.pourcentageFin, pourcentageDe(releves.releves.back()));
}

TEST(Analyse, uneJourneeALaSeconde)
{
    // 86,400 readings, a day at 1.5 W from a full battery whose gauge updates every 8 s.
    JaugeSimulee jauge;
    jauge.depart = 50e6;
    jauge.parSeconde = 1.5e6 / 3600;
    jauge.periode = 8.0;
    const LectureJournal lecture = lireJournal(journalDe(releverBrut(jauge, 86399)));
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const AnalyseJournal a = analyserJournal(lecture.journal);
    EXPECT_EQ(a.nombreReleves, 86400U);
    EXPECT_DOUBLE_EQ(a.etendue, 86399.0);
    ASSERT_TRUE(a.mesure.resultat) << raisonRefus(a.mesure);
    EXPECT_NEAR(a.mesure.resultat->puissance, 1.5, 1.5 * 0.001);
    ASSERT_TRUE(a.consomme);
    EXPECT_NEAR(*a.consomme, 1.5 * 24, 0.02);
    EXPECT_EQ(a.pourcentageDebut, 100);
    EXPECT_EQ(a.pourcentageFin, 28);
}

TEST(Analyse, unCompteurQuiMonteDansLeBruitNAPasConsommeMoinsQueRien)
{
    // On battery, a counter that creeps up by 0.4 % of full, under the
    // gauge's noise: the discharge goes on, and what it used is nothing
    // measurable, never a negative amount.
    auto brut = releverBrut(quinzeWattsA60(), 20);
    const double depart = brut.front().energie->maintenant;
    for (std::size_t i = 0; i < brut.size(); ++i) {
        brut[i].energie->maintenant = depart + 10'000.0 * static_cast<double>(i);
        brut[i].pourcentage = 60;
    }
    const LectureJournal lecture = lireJournal(journalDe(brut, ColonnesDecharge{5, 20}));
    ASSERT_EQ(lecture.defaut, DefautJournal::aucun);
    const AnalyseJournal a = analyserJournal(lecture.journal);
    EXPECT_EQ(a.fin, FinDecharge::duree);
    ASSERT_TRUE(a.consomme);
    EXPECT_EQ(*a.consomme, 0.0);
    EXPECT_EQ(formaterAnalyse(a).find("-0"), std::string::npos) << formaterAnalyse(a);
    EXPECT_EQ(nlohmann::json::parse(analyseJson(a, Statut::reussi))["energie_consommee_wh"], 0.0);
    // The same readings as a run's own.
    const DechargeMesuree d = mesurerDecharge(60, 60, 20.0, brut);
    ASSERT_TRUE(d.consomme);
    EXPECT_EQ(*d.consomme, 0.0);
    EXPECT_FALSE(d.puissance && *d.puissance < 0.0);
}

TEST(Analyse, unJournalQuiNAPuEtreEcritJusquauBout)
{
    // The program ends a log whose write failed (a full disk) with a note:
    // the analysis says the log was cut, not that the machine stopped. A
    // threshold reached before still counts; the note must be the last line.
    const auto releves = releverBrut(quinzeWattsA60(), 20);
    const std::string note = "# ecriture impossible\n";
    const std::string decharge = journalDe(releves, ColonnesDecharge{5, 600});
    const std::string ligne = ligneJournal(releves.back(), ColonnesDecharge{5, 600});
    const struct {
        const char* nom;
        std::string texte;
        DefautJournal defaut;
        FinDecharge fin;
        std::optional<std::size_t> coupee;
    } cas[] = {
        {"decharge", decharge + note, DefautJournal::aucun, FinDecharge::ecriture, std::nullopt},
        {"test", journalDe(releves) + note, DefautJournal::aucun, FinDecharge::ecriture, std::nullopt},
        {"seuilAtteint", journalDe(releves, ColonnesDecharge{59, 600}) + note, DefautJournal::aucun, FinDecharge::seuil,
         std::nullopt},
        {"noteSuivie", decharge + note + ligne, DefautJournal::ligneIllisible, FinDecharge::journal, std::nullopt},
        // Without the note (the disk had no room for it): a cut line, whose cause is not known.
        {"ligneCoupee", decharge + ligne.substr(0, 9), DefautJournal::aucun, FinDecharge::arret, releves.size() + 2},
    };
    for (const auto& c : cas) {
        const LectureJournal lecture = lireJournal(c.texte);
        ASSERT_EQ(lecture.defaut, c.defaut) << c.nom;
        if (c.defaut != DefautJournal::aucun) {
            EXPECT_EQ(lecture.ligne, releves.size() + 2) << c.nom;
            continue;
        }
        EXPECT_EQ(lecture.journal.releves.size(), releves.size()) << c.nom;
        EXPECT_EQ(lecture.journal.ligneCoupee, c.coupee) << c.nom;
        const AnalyseJournal a = analyserJournal(lecture.journal);
        EXPECT_EQ(a.fin, c.fin) << c.nom;
        const std::string texte = formaterAnalyse(a);
        EXPECT_EQ(texte.find("sans doute par une coupure de courant"), std::string::npos) << texte;
        EXPECT_EQ(texte.find("machine eteinte") != std::string::npos, c.fin == FinDecharge::arret) << texte;
        if (c.fin == FinDecharge::ecriture) {
            EXPECT_NE(texte.find("\nFin : journal interrompu apres 0 h 00 min 20 s : son ecriture a echoue (disque "
                                 "plein ?), la suite de la decharge n'y est pas ; la jauge indiquait "),
                      std::string::npos)
                << texte;
            EXPECT_EQ(nlohmann::json::parse(analyseJson(a, Statut::reussi))["fin"], "ecriture");
        }
        if (c.coupee) {
            EXPECT_NE(texte.find("coupee en pleine ecriture, par une coupure de courant ou un disque plein"),
                      std::string::npos)
                << texte;
        }
    }
}

TEST(Decharge, mesuree)
{
    JaugeSimulee jauge = quinzeWattsA60();
    jauge.periode = 1.0;
    const auto releves = releverBrut(jauge, 120);
    const DechargeMesuree d = mesurerDecharge(60, 59, 120.0, releves);
    EXPECT_TRUE(d.enEnergie);
    ASSERT_TRUE(d.consomme && d.puissance && d.autonomie);
    EXPECT_NEAR(*d.consomme, 0.5, 0.02);
    EXPECT_NEAR(*d.puissance, 15.0, 0.5);
    EXPECT_NEAR(*d.autonomie, 200.0, 200.0 * 0.04);  // 50 Wh at 15 W

    // In charge without a voltage: Ah and A.
    auto enCharge = releves;
    for (auto& r : enCharge) {
        r.charge = r.energie;
        r.energie.reset();
        r.tension.reset();
        r.tensionCharge.reset();
    }
    const DechargeMesuree c = mesurerDecharge(60, 59, 120.0, enCharge);
    EXPECT_FALSE(c.enEnergie);
    ASSERT_TRUE(c.autonomie);
    EXPECT_NEAR(*c.autonomie, 200.0, 200.0 * 0.04);

    // No counters: the gauge's fall over the time, 10 points in 600 s.
    auto sansCompteurs = releves;
    for (auto& r : sansCompteurs) {
        r.energie.reset();
    }
    const DechargeMesuree p = mesurerDecharge(60, 50, 600.0, sansCompteurs);
    EXPECT_FALSE(p.consomme);
    ASSERT_TRUE(p.autonomie);
    EXPECT_DOUBLE_EQ(*p.autonomie, 100.0);
    // Nothing fell: nothing to tell.
    EXPECT_FALSE(mesurerDecharge(60, 60, 0.0, {releves.front()}).autonomie);
}

}  // namespace

namespace {

// What the precise measurement printed live, what the analysis of its log
// prints, and the chart's line: one measurement, whatever the path.
struct Voie {
    const char* nom;
    Defaut defaut;
    Unite unite = Unite::energie;
    bool autreUnite = false;  // a second battery, counting in the other unit
    double periode = 2.0;     // s between the gauge's updates
    double pas = 0.0;         // the gauge's step, when not the model's own
};

std::vector<Releve> relevesEchantillonnes(const Voie& voie)
{
    JaugeSimulee jauge = quinzeWattsA60();
    jauge.defaut = voie.defaut;
    jauge.periode = voie.defaut == Defaut::pourcentage ? 1.0 : voie.periode;
    jauge.bascule = 150.0;
    if (voie.pas > 0.0) {
        jauge.pas = voie.pas;
    }
    jauge.unite = voie.unite;
    if (voie.unite == Unite::charge) {
        jauge.pleine = 4e6;
        jauge.depart = 2.4e6;
        jauge.pas = 1e3;
        jauge.parSeconde = 15e6 / 12.0 / 3600;
    }
    std::vector<Releve> releves;
    for (int k = 0; k < 300; ++k) {
        // The sampler's second is never quite a second.
        Releve releve = releveA(jauge, k + (k % 7) * 0.0131);
        if (voie.autreUnite && releve.charge) {
            releve.energie = Compteurs{12.5e6, 20e6, std::nullopt};
        }
        releves.push_back(commeLeJournal(releve));
    }
    return releves;
}

}  // namespace

TEST(UneReponse, enDirectDansLeJournalEtSurLeGraphique)
{
    const Voie voies[] = {
        {"ideale", Defaut::aucun},
        {"pourcentage", Defaut::pourcentage},
        {"tensionBruitee", Defaut::tensionBruitee, Unite::charge},
        {"recalibrage", Defaut::recalibrage},
        {"irreguliere", Defaut::irreguliere},
        {"lectureRatee", Defaut::lectureRatee},
        {"tensionQuiBaisse", Defaut::tensionQuiBaisse, Unite::charge},
        {"deuxBatteries", Defaut::deuxBatteries},
        {"unitesMelangees", Defaut::tensionQuiBaisse, Unite::charge, true},
        {"recalibrageBas", Defaut::recalibrageBas},
        {"changeDeRegime", Defaut::changeDeRegime},
        {"rafale", Defaut::rafale},
        {"battementFin", Defaut::aucun, Unite::energie, false, 1.02, 100.0},
        {"battement", Defaut::aucun, Unite::energie, false, 8.1},
        {"controleur", Defaut::controleur, Unite::energie, false, 1.02},
        {"alternance", Defaut::alternance},
        {"publicationTardive", Defaut::publicationTardive, Unite::energie, false, 1.0, 100.0},
    };
    for (const Voie& voie : voies) {
        const std::vector<Releve> releves = relevesEchantillonnes(voie);
        const MesurePrecise direct = evaluerMesure(releves);
        ASSERT_TRUE(direct.resultat) << voie.nom << ": " << raisonRefus(direct);

        std::string texte = enteteJournal();
        for (const Releve& releve : releves) {
            texte += ligneJournal(releve);
        }
        const LectureJournal lecture = lireJournal(texte);
        ASSERT_EQ(lecture.defaut, DefautJournal::aucun) << voie.nom;
        const AnalyseJournal a = analyserJournal(lecture.journal);
        ASSERT_TRUE(a.mesure.resultat) << voie.nom << ": " << raisonRefus(a.mesure);
        EXPECT_EQ(a.fin, FinDecharge::journal) << voie.nom;
        const ResultatPrecis& l = *direct.resultat;
        const ResultatPrecis& j = *a.mesure.resultat;
        EXPECT_EQ(j.puissance, l.puissance) << voie.nom;
        EXPECT_EQ(j.incertitude, l.incertitude) << voie.nom;
        EXPECT_EQ(j.fenetre, l.fenetre) << voie.nom;
        EXPECT_EQ(j.reguliere, l.reguliere) << voie.nom;
        // The gap is measured from that very line, which the chart draws.
        ASSERT_TRUE(a.droite) << voie.nom;
        EXPECT_EQ(a.droite->pente, l.droite.pente) << voie.nom;
        EXPECT_EQ(a.droite->niveau, l.droite.niveau) << voie.nom;
        EXPECT_EQ(a.droite->instantSaut, l.droite.instantSaut) << voie.nom;
        // And the text of the analysis says the figure --precis said.
        const std::string ligne = formaterAnalyse(a);
        EXPECT_NE(ligne.find(" a plus ou moins "), std::string::npos) << voie.nom;
    }
}

TEST(UneReponse, unSautDeLaJaugeDansUnSensOuLAutre)
{
    // A gauge that recalibrates by 0.25 Wh at 50 s, up or down: the line
    // keeps the drain's slope on either side, and its interval holds 15 W.
    for (const double saut : {250e3, -250e3}) {
        JaugeSimulee jauge = quinzeWattsA60();
        std::vector<Releve> releves;
        for (int t = 0; t <= 120; ++t) {
            releves.push_back(releveA(jauge, t));
            if (t >= 50) {
                releves.back().energie->maintenant += saut;
            }
        }
        const MesurePrecise mesure = evaluerMesure(releves);
        ASSERT_TRUE(mesure.resultat) << saut << ": " << raisonRefus(mesure);
        const ResultatPrecis& r = *mesure.resultat;
        EXPECT_LE(r.puissanceMin, 15.0) << saut;
        EXPECT_GE(r.puissanceMax, 15.0) << saut;
        ASSERT_TRUE(r.droite.instantSaut) << saut;
        EXPECT_NEAR(*r.droite.instantSaut, 50.0, 2.0) << saut;
        EXPECT_NEAR(r.droite.saut, saut, 20e3) << saut;
    }
}

TEST(UneReponse, unBruitDeJaugeNArretePasLaDecharge)
{
    // A counter that ticks up by a step now and then, under the live rule's
    // tolerance: the log's discharge goes on, as the live measurement does.
    JaugeSimulee jauge = quinzeWattsA60();
    JournalLu journal = relever(jauge, 120);
    for (int t = 40; t < 45; ++t) {
        journal.releves[t].energie += 20e3;
    }
    const AnalyseJournal a = analyserJournal(journal);
    EXPECT_EQ(a.fin, FinDecharge::journal);
    EXPECT_EQ(a.decharge, journal.releves.size());
    ASSERT_TRUE(a.mesure.resultat) << raisonRefus(a.mesure);
}
