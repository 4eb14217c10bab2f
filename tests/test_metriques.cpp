/*
 * Checks the Prometheus-style gauge text that `metriquesResultat`, `metriquesVeille` and
 * `metriquesEtat` write for a finished test, a sleep measurement and a power-state reading, and
 * how `--metriques` is parsed. Also covers label escaping, the JSON flow keys and the unit helpers
 * from `grandeurs.h`. `lireSeries` turns a text into a series-to-value map while checking that
 * each family has its HELP and TYPE lines once, before its samples. `testComplet`,
 * `pourcentageSeul` and `sommeil` build the fixtures. Each test then checks single series, counts
 * of series, or the exact text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batterie/grandeurs.h"
#include "commandes/options.h"
#include "rapport/json_commun.h"
#include "rapport/metriques.h"
#include "rapport/veille.h"

namespace {

// Builds a C-style argv from the given words and hands it to `analyserLigneDeCommande`, so each
// test can state a command line as a plain list.
LigneDeCommande analyser(std::vector<std::string> arguments)
{
    // The program name goes first, in `argv[0]`, as on a real command line; the words to parse
    // follow it.
    arguments.insert(arguments.begin(), "autonomie");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // `data()` gives a writable `char*` into each string. The pointers stay valid because
        // `arguments` is not resized after this loop.
        argv.push_back(argument.data());
    }
    // A null pointer follows the last argument, as in `argv[argc]` of a real `main`.
    argv.push_back(nullptr);
    // `argc` counts the program name but not the final null pointer.
    return analyserLigneDeCommande(static_cast<int>(arguments.size()), argv.data(), {4, 4});
}

// Checks that each accepted combination fills `options.metriques`, including the `=` form and the
// abbreviated `--met`. Each refused one must stop with the usage status and an exact message, and
// the help text must list the option.
TEST(Metriques, option)
{
    // This hint ends every usage error below, so each expected message is built as its own
    // sentence plus this hint.
    const std::string essayez = "Essayez 'autonomie --help'.\n";
    // After a test of any kind, and after --etat.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"-d", "5", "--metriques", "m.prom"},
                                               {"--metriques=m.prom", "--precision", "2"},
                                               {"--jusqua", "5", "-j", "r.csv", "--met", "m.prom"},
                                               {"--etat", "--metriques", "m.prom"},
                                               {"--etat", "--json", "--metriques", "m.prom"},
                                               {"--veille", "--metriques", "m.prom"},
                                               {"--veille", "-d", "60", "-j", "v.csv", "--metriques=m.prom"}}) {
        const LigneDeCommande ligne = analyser(arguments);
        // An empty `statut` means parsing did not end the program; on failure the streamed
        // `erreur` shows why.
        EXPECT_FALSE(ligne.statut) << ligne.erreur;
        EXPECT_EQ(ligne.options.metriques, "m.prom");
    }
    // Without the option, `metriques` stays an empty optional.
    EXPECT_FALSE(analyser({"-d", "5"}).options.metriques);
    const struct {
        std::vector<std::string> arguments;
        std::string erreur;
    } refus[] = {
        {{"--metriques"}, "L'option --metriques demande une valeur.\n" + essayez},
        {{"--analyser", "r.csv", "--metriques", "m.prom"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --metriques.\n" + essayez},
        // Never over the log nor the chart, however named.
        {{"-d", "5", "-j", "r.csv", "--metriques", "./r.csv"},
         "L'option --metriques remplacerait le journal : choisissez un autre fichier.\n" + essayez},
        {{"-d", "5", "-j", "r.csv", "--graphique", "g.svg", "--metriques", "g.svg"},
         "L'option --metriques remplacerait le graphique : choisissez un autre fichier.\n" + essayez},
        {{"--veille", "-j", "v.csv", "--metriques", "./v.csv"},
         "L'option --metriques remplacerait le journal : choisissez un autre fichier.\n" + essayez},
        {{"--veille", "-j", "v.csv", "--graphique", "v.svg", "--metriques", "v.svg"},
         "L'option --metriques remplacerait le graphique : choisissez un autre fichier.\n" + essayez},
    };
    // In each refused case the path would overwrite the log or chart (`./r.csv` is `r.csv` under
    // another spelling), or the option comes without a value, or it is paired with `--analyser`.
    for (const auto& c : refus) {
        const LigneDeCommande ligne = analyser(c.arguments);
        // An ASSERT is used because `statut` is dereferenced on the next line.
        ASSERT_TRUE(ligne.statut) << c.arguments.back();
        EXPECT_EQ(*ligne.statut, Statut::usage);
        EXPECT_EQ(ligne.erreur, c.erreur);
    }
    const LigneDeCommande aide = analyser({"--help"});
    // The option must appear in the help's option column with its `PROM` placeholder, not merely
    // somewhere in the text.
    EXPECT_NE(aide.sortie.find("\n      --metriques PROM   "), std::string::npos) << aide.sortie;
}

// The samples of a text by series (name and labels as written), and checks
// of the format on the way: every family has its HELP and TYPE gauge lines
// before its samples, once, and every line ends.
std::map<std::string, std::string> lireSeries(const std::string& texte)
{
    // An empty text is allowed; otherwise the last line must end with a newline.
    EXPECT_TRUE(texte.empty() || texte.back() == '\n');
    std::map<std::string, std::string> series;
    // Counts the HELP lines of each family, so a family written twice fails on its second header.
    std::map<std::string, int> entetes;
    std::istringstream flux(texte);
    std::string ligne;
    std::string famille;
    while (std::getline(flux, ligne)) {
        // `rfind(prefix, 0) == 0` is a starts-with test: it only looks for the prefix at position
        // 0.
        if (ligne.rfind("# HELP ", 0) == 0) {
            // The family is the word after `# HELP ` up to the next space. For example, `# HELP
            // autonomie_coeurs Nombre` gives `autonomie_coeurs`.
            famille = ligne.substr(7, ligne.find(' ', 7) - 7);
            EXPECT_EQ(++entetes[famille], 1) << famille;
            continue;
        }
        if (ligne.rfind("# TYPE ", 0) == 0) {
            // The TYPE line must name the family of the latest HELP line and say `gauge`, so it
            // has to follow its HELP line.
            EXPECT_EQ(ligne, "# TYPE " + famille + " gauge");
            continue;
        }
        // The value is split off at the last space, so spaces inside label values stay in the
        // series name. For example, `x{batterie="BAT0"} 0.67` gives `x{batterie="BAT0"}` and
        // `0.67`.
        const std::size_t espace = ligne.rfind(' ');
        const std::string serie = ligne.substr(0, espace);
        // A sample's name, without its labels, must equal the family of the headers just read, so
        // samples cannot come before their headers or under another family.
        EXPECT_EQ(serie.substr(0, serie.find('{')), famille) << ligne;
        // `emplace` refuses a series already seen, which flags duplicate samples.
        EXPECT_TRUE(series.emplace(serie, ligne.substr(espace + 1)).second) << ligne;
    }
    return series;
}

// Reads a series as a number. A missing series is recorded as a failure without stopping the test,
// unlike `at()`, which would throw.
double valeur(const std::map<std::string, std::string>& series, const std::string& nom)
{
    const auto trouvee = series.find(nom);
    if (trouvee == series.end()) {
        // NaN is returned so that any later numeric comparison on it fails as well.
        ADD_FAILURE() << nom << " missing";
        return std::nan("");
    }
    // `std::stod` throws if the sample text is not a number.
    return std::stod(trouvee->second);
}

// A finished 300-second test whose precise measurement filled every figure. Capacities are given
// in Wh, times in minutes and percentages as whole numbers, so the metrics must convert them:
// seconds, joules and ratios.
Resultat testComplet()
{
    Resultat r;
    r.delai = 300;
    r.delaiReel = 300;
    r.coeurs = 2;
    r.pourcentageDepart = 80;
    r.pourcentageAvant = 79;
    r.pourcentageApres = 77;
    r.pourcentagePerdu = 2;
    // `debut` and `fin` are 300 seconds apart, matching the 300-second delay.
    r.debut = 1796997510;
    r.fin = 1796997810;
    // 166 minutes, written as 166 × 60 = 9960 seconds.
    r.estimation = 166;
    r.tempsProcesseur = 599.5;
    ResultatPrecis p;
    p.consomme = 1.25;
    p.fenetre = 290.0;
    p.puissance = 15.5;
    p.puissanceMin = 15.0;
    p.puissanceMax = 16.0;
    p.actuelle = 35.0;
    p.pleine = 45.0;
    p.origine = 50.0;
    p.cycles = 212;
    p.autonomiePleine = 174.0;
    p.autonomieActuelle = 135.5;
    // A percentage of the measurement, written as the ratio 0.032.
    p.incertitude = 3.2;
    p.autonomiePleineMin = 168.75;
    p.autonomiePleineMax = 180.0;
    p.autonomieActuelleMin = 131.25;
    p.autonomieActuelleMax = 140.0;
    // The full result with no refusal. The last two aggregate fields are left as the tests need
    // them.
    r.precis = MesurePrecise{p, Refus::aucun, 0, true};
    return r;
}

// Every series a complete energy test can write, with its converted value, and no other series.
TEST(Metriques, testAvecChaqueChiffre)
{
    // The time given (1) is not used for the end stamp, because the result carries its own `fin`.
    const std::string texte = metriquesResultat(testComplet(), 1);
    const auto s = lireSeries(texte);
    EXPECT_NE(texte.find("# HELP autonomie_puissance_watts "), std::string::npos);
    EXPECT_EQ(s.at("autonomie_statut_sortie"), "0");
    EXPECT_EQ(s.at("autonomie_fin_timestamp_seconds"), "1796997810");  // the run's end, not the time given
    EXPECT_EQ(s.at("autonomie_debut_timestamp_seconds"), "1796997510");
    EXPECT_EQ(s.at("autonomie_duree_demandee_seconds"), "300");
    EXPECT_EQ(s.at("autonomie_duree_reelle_seconds"), "300");
    EXPECT_EQ(s.at("autonomie_coeurs"), "2");
    EXPECT_EQ(s.at("autonomie_secteur"), "0");
    // `pourcentageDepart` 80 gives 0.8; the end ratio 0.77 comes from `pourcentageApres`, not
    // `pourcentageAvant`.
    EXPECT_EQ(s.at("autonomie_jauge_debut_ratio"), "0.8");
    EXPECT_EQ(s.at("autonomie_jauge_fin_ratio"), "0.77");
    EXPECT_EQ(s.at("autonomie_estimation_seconds"), "9960");
    EXPECT_EQ(s.at("autonomie_mesure_impossible"), "0");
    EXPECT_EQ(s.at("autonomie_puissance_watts"), "15.5");
    EXPECT_EQ(s.at("autonomie_puissance_min_watts"), "15");
    EXPECT_EQ(s.at("autonomie_puissance_max_watts"), "16");
    // 1.25 Wh × 3600 = 4500 J. The capacities follow the same way: 35, 45 and 50 Wh give 126000,
    // 162000 and 180000 J.
    EXPECT_EQ(s.at("autonomie_consommee_joules"), "4500");
    EXPECT_EQ(s.at("autonomie_capacite_actuelle_joules"), "126000");
    EXPECT_EQ(s.at("autonomie_capacite_pleine_joules"), "162000");
    EXPECT_EQ(s.at("autonomie_capacite_origine_joules"), "180000");
    // Battery lives are minutes × 60: 174 gives 10440, 168.75 gives 10125, 180 gives 10800, and
    // 135.5 gives 8130.
    EXPECT_EQ(s.at("autonomie_pleine_seconds"), "10440");
    EXPECT_EQ(s.at("autonomie_pleine_min_seconds"), "10125");
    EXPECT_EQ(s.at("autonomie_pleine_max_seconds"), "10800");
    EXPECT_EQ(s.at("autonomie_actuelle_seconds"), "8130");
    EXPECT_EQ(s.at("autonomie_actuelle_min_seconds"), "7875");
    EXPECT_EQ(s.at("autonomie_actuelle_max_seconds"), "8400");
    // Compared as a double because 3.2 / 100 need not print as exactly `0.032`.
    EXPECT_DOUBLE_EQ(valeur(s, "autonomie_incertitude_ratio"), 0.032);
    // Health is full over original capacity: 45 / 50 = 0.9.
    EXPECT_EQ(s.at("autonomie_sante_ratio"), "0.9");
    EXPECT_EQ(s.at("autonomie_cycles"), "212");
    // An energy battery writes watts, never amperes, and no `--jusqua` target was set.
    EXPECT_EQ(s.count("autonomie_courant_amperes"), 0U);
    EXPECT_EQ(s.count("autonomie_jusqua_ratio"), 0U);
    // 27 series in all, so any extra family fails the test.
    EXPECT_EQ(s.size(), 27U);
}

// Figures that are unknown or have no finite value leave out their whole family, HELP and TYPE
// lines included, and never print NaN or infinity.
TEST(Metriques, chiffresInconnusLaissesDeCote)
{
    Resultat r = testComplet();
    r.delai.reset();       // a rundown without --duree
    r.estimation.reset();  // the charge rose
    r.precis->resultat->origine.reset();
    r.precis->resultat->cycles.reset();
    // An infinite upper bound is dropped, while its finite lower bound is still written.
    r.precis->resultat->autonomiePleineMax = std::numeric_limits<double>::infinity();
    r.precis->resultat->autonomieActuelleMax = std::numeric_limits<double>::infinity();
    // A `--jusqua` of 20 % is written as the ratio 0.2.
    r.jusqua = 20;
    DechargeMesuree d;
    d.pourcentageDebut = 80;
    d.pourcentageFin = 20;
    d.duree = 7200.0;
    r.decharge = d;  // without counters: no energy, power nor life
    // The discharge has no consumption, power or battery life set, so only its duration can
    // appear.
    const std::string texte = metriquesResultat(r, 1);
    const auto s = lireSeries(texte);
    for (const char* absent :
         {"autonomie_duree_demandee_seconds", "autonomie_estimation_seconds", "autonomie_capacite_origine_joules",
          "autonomie_sante_ratio", "autonomie_cycles", "autonomie_pleine_max_seconds", "autonomie_actuelle_max_seconds",
          "autonomie_decharge_puissance_watts", "autonomie_decharge_consommee_joules", "autonomie_reelle_seconds"}) {
        EXPECT_EQ(s.count(absent), 0U) << absent;
        // Searching for the name followed by a space also catches its HELP line, and does not
        // match a longer name that shares the prefix.
        EXPECT_EQ(texte.find(std::string(absent) + " "), std::string::npos) << absent;  // nor its HELP
    }
    EXPECT_EQ(texte.find("NaN"), std::string::npos);
    EXPECT_EQ(texte.find("Inf"), std::string::npos);
    EXPECT_EQ(s.at("autonomie_jusqua_ratio"), "0.2");
    EXPECT_EQ(s.at("autonomie_decharge_duree_seconds"), "7200");
    EXPECT_EQ(s.at("autonomie_pleine_min_seconds"), "10125");

    // A measurement refused: said, and none of its figures.
    r.precis = MesurePrecise{std::nullopt, Refus::secteur, 0, true};
    // With the measurement refused for mains power, only the flag is written (value 1), and none
    // of the measurement's figures.
    const auto refusee = lireSeries(metriquesResultat(r, 1));
    EXPECT_EQ(refusee.at("autonomie_mesure_impossible"), "1");
    EXPECT_EQ(refusee.count("autonomie_puissance_watts"), 0U);
    EXPECT_EQ(refusee.count("autonomie_pleine_seconds"), 0U);
}

// A run that ended early writes its exit status and the time given, and nothing else.
TEST(Metriques, runQuiNaPasPuFinir)
{
    // An error (no battery), and a log that could not be created (no end).
    Resultat erreur;
    // `batterieIllisible` is expected as status 2 and `fichier` as status 73. With no `fin` in the
    // result, the end stamp falls back to the time passed in.
    erreur.erreur = "Aucune batterie detectee : impossible d'estimer l'autonomie.";
    erreur.statut = Statut::batterieIllisible;
    Resultat abandon;
    abandon.statut = Statut::fichier;
    // Each pair copies its `Resultat`, which keeps the loop independent of the two locals.
    for (const auto& [r, statut] : {std::pair{erreur, "2"}, std::pair{abandon, "73"}}) {
        const auto s = lireSeries(metriquesResultat(r, 1796997810));
        EXPECT_EQ(s.size(), 2U);
        EXPECT_EQ(s.at("autonomie_statut_sortie"), statut);
        EXPECT_EQ(s.at("autonomie_fin_timestamp_seconds"), "1796997810");
    }
}

// With `enEnergie` false, the flows are currents and the capacities are in Ah. The series must
// switch to amperes and coulombs, and no watts or joules may appear.
TEST(Metriques, unitesDeCharge)
{
    // Batteries that count charge without a voltage: amperes and coulombs.
    Resultat r = testComplet();
    r.precis->resultat->enEnergie = false;
    r.precis->resultat->puissance = 1.5;
    r.precis->resultat->puissanceMin = 1.25;
    r.precis->resultat->puissanceMax = 1.75;
    // Full capacity 4 Ah × 3600 = 14400 C, original capacity 5 Ah gives 18000 C, and health is 4 /
    // 5 = 0.8.
    r.precis->resultat->pleine = 4.0;
    r.precis->resultat->origine = 5.0;
    r.jusqua = 10;
    DechargeMesuree d;
    d.enEnergie = false;
    d.duree = 3600.0;
    d.consomme = 2.0;
    d.puissance = 2.0;
    // The discharge drew 2 Ah, giving 7200 C, and lasted 120 minutes, giving 7200 seconds.
    d.autonomie = 120.0;
    r.decharge = d;
    const auto s = lireSeries(metriquesResultat(r, 1));
    EXPECT_EQ(s.at("autonomie_courant_amperes"), "1.5");
    EXPECT_EQ(s.at("autonomie_courant_min_amperes"), "1.25");
    EXPECT_EQ(s.at("autonomie_courant_max_amperes"), "1.75");
    EXPECT_EQ(s.at("autonomie_capacite_pleine_coulombs"), "14400");
    EXPECT_EQ(s.at("autonomie_capacite_origine_coulombs"), "18000");
    EXPECT_EQ(s.at("autonomie_sante_ratio"), "0.8");
    EXPECT_EQ(s.at("autonomie_decharge_courant_amperes"), "2");
    EXPECT_EQ(s.at("autonomie_decharge_consommee_coulombs"), "7200");
    EXPECT_EQ(s.at("autonomie_reelle_seconds"), "7200");
    // Scans every series name, so no watts or joules family slips through for a charge battery.
    for (const auto& [nom, valeur] : s) {
        EXPECT_EQ(nom.find("watts"), std::string::npos) << nom;
        EXPECT_EQ(nom.find("joules"), std::string::npos) << nom;
    }
}

// A battery that gives its percent alone: 10 % an hour at 10 %, a full
// battery's 10 h, and the power where the full capacity is known.
MesurePrecise pourcentageSeul(bool capaciteConnue)
{
    ResultatPourcentage p;
    // 10 % an hour is written as the ratio 0.1, and its bounds 9 and 11 as 0.09 and 0.11.
    p.parHeure = 10.0;
    p.parHeureMin = 9.0;
    p.parHeureMax = 11.0;
    p.incertitude = 10.0;
    // 600 minutes gives 36000 seconds and 540 minutes gives 32400. The infinite maximum must be
    // dropped.
    p.autonomiePleine = 600.0;
    p.autonomiePleineMin = 540.0;
    p.autonomiePleineMax = std::numeric_limits<double>::infinity();  // a bound that may be endless
    if (capaciteConnue) {
        // 50 Wh full gives 180000 J. Power is only written in this case.
        p.pleine = 50.0;
        p.puissance = 5.0;
        p.puissanceMin = 4.5;
        p.puissanceMax = 5.5;
    }
    MesurePrecise m;
    // Only the percentage result is set, so `resultat` stays empty and no energy figures may
    // appear.
    m.pourcentage = p;
    return m;
}

// A percent-only measurement writes loss rates, full-battery life and uncertainty, plus power and
// full capacity when these are known, and nothing about current charge or consumption.
TEST(Metriques, mesureDuPourcentageSeul)
{
    const struct {
        bool capacite;
        std::map<std::string, std::string> attendues;
    } cas[] = {
        {false,
         {{"autonomie_mesure_impossible", "0"},
          {"autonomie_perte_ratio_par_heure", "0.1"},
          {"autonomie_perte_min_ratio_par_heure", "0.09"},
          {"autonomie_perte_max_ratio_par_heure", "0.11"},
          {"autonomie_pleine_seconds", "36000"},
          {"autonomie_pleine_min_seconds", "32400"},
          {"autonomie_incertitude_ratio", "0.1"}}},
        {true,
         {{"autonomie_mesure_impossible", "0"},
          {"autonomie_perte_ratio_par_heure", "0.1"},
          {"autonomie_perte_min_ratio_par_heure", "0.09"},
          {"autonomie_perte_max_ratio_par_heure", "0.11"},
          {"autonomie_pleine_seconds", "36000"},
          {"autonomie_pleine_min_seconds", "32400"},
          {"autonomie_incertitude_ratio", "0.1"},
          {"autonomie_puissance_watts", "5"},
          {"autonomie_puissance_min_watts", "4.5"},
          {"autonomie_puissance_max_watts", "5.5"},
          {"autonomie_capacite_pleine_joules", "180000"}}},
    };
    for (const auto& c : cas) {
        Resultat r = testComplet();
        r.precis = pourcentageSeul(c.capacite);
        const auto s = lireSeries(metriquesResultat(r, 1));
        for (const auto& [nom, valeur] : c.attendues) {
            ASSERT_EQ(s.count(nom), 1U) << nom << (c.capacite ? " with" : " without") << " a capacity";
            EXPECT_EQ(s.at(nom), valeur) << nom;
        }
        // Only what the percent tells: the test's 11 figures before the measurement's.
        EXPECT_EQ(s.size(), 10U + c.attendues.size()) << c.capacite;
        // Figures that need an energy reading or the current charge must stay absent in both
        // cases.
        for (const char* absent : {"autonomie_pleine_max_seconds", "autonomie_actuelle_seconds",
                                   "autonomie_consommee_joules", "autonomie_courant_amperes"}) {
            EXPECT_EQ(s.count(absent), 0U) << absent;
        }
    }
    // Exactly, without a capacity: no power, no endless bound, no NaN.
    Resultat r = testComplet();
    r.precis = pourcentageSeul(false);
    const std::string texte = metriquesResultat(r, 1);
    const std::size_t debut = texte.find("# HELP autonomie_mesure_impossible ");
    ASSERT_NE(debut, std::string::npos) << texte;
    EXPECT_EQ(texte.substr(debut),
              "# HELP autonomie_mesure_impossible 1 quand la mesure precise (--precis) n'a pas pu etre faite\n"
              "# TYPE autonomie_mesure_impossible gauge\n"
              "autonomie_mesure_impossible 0\n"
              "# HELP autonomie_perte_ratio_par_heure Part de la pleine charge perdue par heure, d'apres le "
              "pourcentage\n"
              "# TYPE autonomie_perte_ratio_par_heure gauge\n"
              "autonomie_perte_ratio_par_heure 0.1\n"
              "# HELP autonomie_perte_min_ratio_par_heure Borne basse de la perte par heure (intervalle de confiance "
              "a 95 %)\n"
              "# TYPE autonomie_perte_min_ratio_par_heure gauge\n"
              "autonomie_perte_min_ratio_par_heure 0.09\n"
              "# HELP autonomie_perte_max_ratio_par_heure Borne haute de la perte par heure (intervalle de confiance "
              "a 95 %)\n"
              "# TYPE autonomie_perte_max_ratio_par_heure gauge\n"
              "autonomie_perte_max_ratio_par_heure 0.11\n"
              "# HELP autonomie_pleine_seconds Autonomie mesuree, batterie pleine\n"
              "# TYPE autonomie_pleine_seconds gauge\n"
              "autonomie_pleine_seconds 36000\n"
              "# HELP autonomie_pleine_min_seconds Borne basse de l'autonomie batterie pleine (95 %)\n"
              "# TYPE autonomie_pleine_min_seconds gauge\n"
              "autonomie_pleine_min_seconds 32400\n"
              "# HELP autonomie_incertitude_ratio Demi-largeur de l'intervalle de confiance a 95 %, part de la "
              "mesure\n"
              "# TYPE autonomie_incertitude_ratio gauge\n"
              "autonomie_incertitude_ratio 0.1\n");
}

// 7 h 12 min drained 2,1 Wh of a 50 Wh battery (0,58 % an hour), and an
// hour 0,5 Wh (1 % an hour).
VeilleMesuree sommeil(double duree, double consomme, double pleine)
{
    // Builds a sleep of the given length (s), drain (Wh or Ah) and full capacity. Its bounds are
    // ±10 % and its loss rate is a percentage of full capacity per hour.
    Veille v;
    v.debut = 100.0;
    v.fin = 100.0 + duree;
    v.consomme = consomme;
    v.consommeMin = consomme * 0.9;
    v.consommeMax = consomme * 1.1;
    // Drain per hour: 2.1 Wh over 7.2 h gives about 0.29 W, and 0.5 over 1 h gives 0.5.
    v.puissance = consomme / (duree / 3600.0);
    v.puissanceMin = v.puissance * 0.9;
    v.puissanceMax = v.puissance * 1.1;
    v.incertitude = 10.0;
    // A full capacity of 0 leaves the loss rate at 0, which is how the `sansPleine` case below
    // marks a sleep with no known capacity.
    v.pourcentParHeure = pleine > 0.0 ? 100.0 * consomme / pleine * 3600.0 / duree : 0.0;
    return VeilleMesuree{v, 80, 76};
}

// Sleep totals: counts, total sleep time, summed drain with its bounds, mean flow and loss over
// all measured sleeps. The third field of `VeillesVues` picks energy (true) or charge (false)
// units, as the expected series show.
TEST(Metriques, veille)
{
    // 25920 s is 7.2 h. With the one-hour sleep this makes 8.2 h, or 29520 s, and 2.6 Wh in all.
    const VeilleMesuree nuit = sommeil(25920.0, 2.1, 50.0);
    const VeilleMesuree heure = sommeil(3600.0, 0.5, 50.0);
    const VeilleMesuree sansPleine = sommeil(3600.0, 0.5, 0.0);
    // Figures compared within 1e-9 of their own size; absent ones must not be there.
    const struct {
        // In the second case no status is given, so `en_cours` is 1 and no status series is
        // written. 0.5 Ah gives 1800 C, and 1 % an hour gives 100 h, or 360000 s, for a full
        // battery.
        const char* quoi;
        VeillesVues vues;
        std::optional<Statut> statut;
        std::map<std::string, double> attendues;
        std::vector<std::string> absentes;
    } cas[] = {
        {"two sleeps in energy, at the end",
         {3, {nuit, heure}, true, 30000.0},
         Statut::reussi,
         {{"autonomie_veille_statut_sortie", 0},
          {"autonomie_veille_en_cours", 0},
          {"autonomie_veille_fin_timestamp_seconds", 1796997810},
          {"autonomie_veille_duree_seconds", 30000},
          {"autonomie_veille_nombre", 3},  // one of them not measured
          {"autonomie_veille_mesurees", 2},
          {"autonomie_veille_sommeil_seconds", 29520},
          {"autonomie_veille_consommee_joules", 2.6 * 3600},
          {"autonomie_veille_consommee_min_joules", 2.6 * 0.9 * 3600},
          {"autonomie_veille_consommee_max_joules", 2.6 * 1.1 * 3600},
          {"autonomie_veille_puissance_watts", 2.6 / 8.2},
          {"autonomie_veille_puissance_min_watts", 2.6 * 0.9 / 8.2},
          {"autonomie_veille_puissance_max_watts", 2.6 * 1.1 / 8.2},
          // The whole drain over the whole time: 2,6 Wh of 50 in 8,2 h.
          {"autonomie_veille_perte_ratio_par_heure", 2.6 / 50.0 / 8.2},
          {"autonomie_veille_pleine_seconds", 50.0 / 2.6 * 8.2 * 3600}},
         {"autonomie_veille_courant_amperes"}},
        {"one sleep in charge, as the machine resumes",
         {1, {heure}, false, 4000.0},
         std::nullopt,
         {{"autonomie_veille_en_cours", 1},
          {"autonomie_veille_fin_timestamp_seconds", 1796997810},
          {"autonomie_veille_duree_seconds", 4000},
          {"autonomie_veille_nombre", 1},
          {"autonomie_veille_mesurees", 1},
          {"autonomie_veille_sommeil_seconds", 3600},
          {"autonomie_veille_consommee_coulombs", 1800},
          {"autonomie_veille_consommee_min_coulombs", 1620},
          {"autonomie_veille_consommee_max_coulombs", 1980},
          {"autonomie_veille_courant_amperes", 0.5},
          {"autonomie_veille_courant_min_amperes", 0.45},
          {"autonomie_veille_courant_max_amperes", 0.55},
          {"autonomie_veille_perte_ratio_par_heure", 0.01},
          {"autonomie_veille_pleine_seconds", 360000}},
         {"autonomie_veille_statut_sortie", "autonomie_veille_puissance_watts", "autonomie_veille_consommee_joules"}},
        {"a full charge unknown for one sleep: no share of it",
         {2, {heure, sansPleine}, true, 8000.0},
         Statut::reussi,
         {{"autonomie_veille_mesurees", 2},
          {"autonomie_veille_sommeil_seconds", 7200},
          {"autonomie_veille_puissance_watts", 0.5}},
         {"autonomie_veille_perte_ratio_par_heure", "autonomie_veille_pleine_seconds"}},
        {"a sleep not measured",
         {1, {}, true, 600.0},
         Statut::fichier,
         {{"autonomie_veille_statut_sortie", 73},
          {"autonomie_veille_nombre", 1},
          {"autonomie_veille_mesurees", 0},
          {"autonomie_veille_sommeil_seconds", 0}},
         {"autonomie_veille_consommee_joules", "autonomie_veille_puissance_watts",
          "autonomie_veille_perte_ratio_par_heure"}},
    };
    for (const auto& c : cas) {
        // The end stamp is the time given here, since `VeillesVues` carries none.
        const std::string texte = metriquesVeille(c.vues, c.statut, 1796997810);
        const auto s = lireSeries(texte);
        for (const auto& [nom, attendue] : c.attendues) {
            ASSERT_EQ(s.count(nom), 1U) << c.quoi << ": " << nom;
            // The tolerance is relative for large values and 1e-9 absolute below 1.
            EXPECT_NEAR(valeur(s, nom), attendue, 1e-9 * std::max(1.0, std::fabs(attendue))) << c.quoi << ": " << nom;
        }
        for (const std::string& nom : c.absentes) {
            EXPECT_EQ(texte.find(nom + " "), std::string::npos) << c.quoi << ": " << nom;  // nor its HELP
        }
        for (const auto& [nom, v] : s) {
            EXPECT_TRUE(nom.starts_with("autonomie_veille_")) << nom;  // a directory shared with the others
        }
        // No case may print NaN, not even the one with no measured sleep.
        EXPECT_EQ(texte.find("NaN"), std::string::npos) << c.quoi;
    }
}

// With no sleep seen, only the seven counting families appear. The duration 60.5 is printed as
// given.
TEST(Metriques, veilleSansSommeil)
{
    // No sleep at all: the count 0 and nothing of a drain asleep, exactly.
    EXPECT_EQ(metriquesVeille(VeillesVues{0, {}, true, 60.5}, Statut::reussi, 1796997810),
              "# HELP autonomie_veille_statut_sortie Statut de sortie de --veille (0 : reussi)\n"
              "# TYPE autonomie_veille_statut_sortie gauge\n"
              "autonomie_veille_statut_sortie 0\n"
              "# HELP autonomie_veille_en_cours 1 pendant la mesure (chiffres ecrits a un reveil), 0 a sa fin\n"
              "# TYPE autonomie_veille_en_cours gauge\n"
              "autonomie_veille_en_cours 0\n"
              "# HELP autonomie_veille_fin_timestamp_seconds Fin de la mesure (pendant la mesure : instant de "
              "l'ecriture), en secondes depuis 1970-01-01 UTC\n"
              "# TYPE autonomie_veille_fin_timestamp_seconds gauge\n"
              "autonomie_veille_fin_timestamp_seconds 1796997810\n"
              "# HELP autonomie_veille_duree_seconds Duree de la mesure, veilles comprises\n"
              "# TYPE autonomie_veille_duree_seconds gauge\n"
              "autonomie_veille_duree_seconds 60.5\n"
              "# HELP autonomie_veille_nombre Mises en veille vues pendant la mesure\n"
              "# TYPE autonomie_veille_nombre gauge\n"
              "autonomie_veille_nombre 0\n"
              "# HELP autonomie_veille_mesurees Mises en veille dont la consommation a pu etre mesuree\n"
              "# TYPE autonomie_veille_mesurees gauge\n"
              "autonomie_veille_mesurees 0\n"
              "# HELP autonomie_veille_sommeil_seconds Temps passe dans les veilles mesurees\n"
              "# TYPE autonomie_veille_sommeil_seconds gauge\n"
              "autonomie_veille_sommeil_seconds 0\n");
}

// The metrics and the printed total line must come from `totaliserVeilles`. 2.6 Wh over 8.2 h is
// about 0.317 W, printed as 0,32, with bounds ×0.9 and ×1.1 printed as 0,29 and 0,35.
TEST(Metriques, veilleCommeLaLigneDeTotal)
{
    // The file and the total line read one total: the same power and bounds.
    const std::vector<VeilleMesuree> veilles{sommeil(25920.0, 2.1, 50.0), sommeil(3600.0, 0.5, 50.0)};
    EXPECT_EQ(ligneTotalVeilles(veilles, true),
              "Total : 2 veilles, 8 h 12 min, 2,60 Wh, soit 0,32 W en moyenne (de 0,29 W a 0,35 W)\n");
    const auto s = lireSeries(metriquesVeille(VeillesVues{2, veilles, true, 30000.0}, Statut::reussi, 1));
    const TotalVeilles total = totaliserVeilles(veilles);
    // Exact equality after `stod` requires the metric to print enough digits to read back the same
    // double.
    EXPECT_EQ(valeur(s, "autonomie_veille_puissance_watts"), *total.puissance);
    EXPECT_EQ(valeur(s, "autonomie_veille_puissance_min_watts"), *total.puissanceMin);
    EXPECT_EQ(valeur(s, "autonomie_veille_puissance_max_watts"), *total.puissanceMax);
}

// Label escaping doubles backslashes, escapes quotes and turns newlines into `\n`. It keeps valid
// UTF-8 and rewrites each byte that is not UTF-8 as the text `\xNN` in uppercase hex.
TEST(Metriques, echappementDesEtiquettes)
{
    EXPECT_EQ(echapperEtiquette("BAT0"), "BAT0");
    // Each backslash of the device path is doubled.
    EXPECT_EQ(echapperEtiquette("ACPI\\PNP0C0A\\1"), "ACPI\\\\PNP0C0A\\\\1");
    EXPECT_EQ(echapperEtiquette("a\"b\nc"), "a\\\"b\\nc");
    EXPECT_EQ(echapperEtiquette("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");  // UTF-8 stays
    // Bytes that are not UTF-8 (Latin-1, a lone continuation, a cut
    // sequence, an overlong form, a surrogate) each become the text \xNN,
    // its backslash escaped as the format asks.
    const struct {
        // Each invalid byte becomes its own `\xNN`, whose backslash is then doubled: for example,
        // the byte E8 gives `\\xE8` in the output.
        std::string octets;
        std::string attendu;
    } cas[] = {
        {"5B10\xe8", "5B10\\\\xE8"},
        {"\x80x", "\\\\x80x"},
        {"\xe2\x82", "\\\\xE2\\\\x82"},
        {"\xc0\xaf", "\\\\xC0\\\\xAF"},
        {"\xed\xa0\x80", "\\\\xED\\\\xA0\\\\x80"},
        {"\xf0\x9f\x94\x8b", "\xf0\x9f\x94\x8b"},
    };
    // The last case is a valid four-byte sequence and must pass through unchanged.
    for (const auto& c : cas) {
        EXPECT_EQ(echapperEtiquette(c.octets), c.attendu) << c.octets;
    }
}

TEST(Metriques, deuxNomsQuiNeDifferentQueParDesOctetsNonUtf8)
{
    // Each battery its own series: one replacement character for any such
    // byte would give both the same labels, every series twice, which
    // node_exporter refuses.
    EtatAlimentation etat;
    // The two names differ only in their final byte, and neither byte is valid UTF-8.
    FicheBatterie a;
    a.nom = "BAT\xff";
    a.pourcentage = 40;
    FicheBatterie b = a;
    b.nom = "BAT\xfe";
    etat.batteries = {a, b};
    // The second argument is the exit status and the third is the reading time.
    const std::string texte = metriquesEtat(etat, Statut::reussi, 5);
    const auto s = lireSeries(texte);
    // 40 % is written as 0.4, under two distinct escaped labels.
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT\\\\xFF\"}"), "0.4");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT\\\\xFE\"}"), "0.4");
    std::set<std::string> vues;
    std::istringstream lignes(texte);
    // Collects every sample's series name; `insert` fails on a second copy of one.
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (!ligne.starts_with("#")) {
            EXPECT_TRUE(vues.insert(ligne.substr(0, ligne.rfind(' '))).second) << ligne;
        }
    }
}

TEST(Metriques, etatParBatterie)
{
    // Capacities are read in µWh for an energy battery and in µAh for a charge battery, and are
    // converted to joules or coulombs.
    EtatAlimentation etat;
    etat.surSecteur = false;
    FicheBatterie energie;
    energie.nom = "BAT0";
    energie.fabricant = "SMP";
    energie.modele = "5B\"10\xe8";
    energie.pourcentage = 67;
    // 30 Wh × 3600 = 108000 J; likewise 45 Wh gives 162000 J and 50 Wh gives 180000 J.
    energie.maintenant = 30'000'000;  // µWh
    energie.pleine = 45'000'000;
    energie.origine = 50'000'000;
    energie.cycles = 212;
    energie.tension = 11'400'000;
    energie.puissance = 15'040'000;
    FicheBatterie charge;
    // A charge battery with no original capacity: it gets coulombs, but no joules and no health
    // ratio.
    charge.nom = "ACPI\\PNP0C0A\\1";
    charge.enCharge = true;
    charge.pourcentage = 100;
    charge.maintenant = 2'000'000;  // µAh
    charge.pleine = 2'000'000;
    FicheBatterie sansNom;  // Wine's sums
    sansNom.pourcentage = 50;
    // The unnamed third battery is labelled with its position, `3`.
    etat.batteries = {energie, charge, sansNom};
    const auto s = lireSeries(metriquesEtat(etat, Statut::reussi, 1796997810));
    EXPECT_EQ(s.at("autonomie_etat_statut_sortie"), "0");
    EXPECT_EQ(s.at("autonomie_etat_timestamp_seconds"), "1796997810");
    EXPECT_EQ(s.at("autonomie_etat_secteur"), "0");
    EXPECT_EQ(s.at("autonomie_etat_batteries"), "3");
    // `fabricant` and `modele` labels appear only when set. The model's quote is escaped and its
    // invalid byte is written as `\\xE8`.
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"BAT0\",fabricant=\"SMP\",modele=\"5B\\\"10\\\\xE8\"}"),
              "1");
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), "1");
    EXPECT_EQ(s.at("autonomie_etat_batterie_info{batterie=\"3\"}"), "1");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"BAT0\"}"), "0.67");
    EXPECT_EQ(s.at("autonomie_etat_jauge_ratio{batterie=\"3\"}"), "0.5");
    // Per-battery families repeat the single `batterie` label and not the info labels.
    EXPECT_EQ(s.at("autonomie_etat_capacite_actuelle_joules{batterie=\"BAT0\"}"), "108000");
    EXPECT_EQ(s.at("autonomie_etat_capacite_pleine_joules{batterie=\"BAT0\"}"), "162000");
    EXPECT_EQ(s.at("autonomie_etat_capacite_origine_joules{batterie=\"BAT0\"}"), "180000");
    // 2 Ah × 3600 = 7200 C.
    EXPECT_EQ(s.at("autonomie_etat_capacite_pleine_coulombs{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), "7200");
    EXPECT_EQ(s.count("autonomie_etat_capacite_pleine_joules{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);
    EXPECT_EQ(s.at("autonomie_etat_sante_ratio{batterie=\"BAT0\"}"), "0.9");
    EXPECT_EQ(s.count("autonomie_etat_sante_ratio{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);
    EXPECT_EQ(s.at("autonomie_etat_cycles{batterie=\"BAT0\"}"), "212");
    // 11400000 µV gives 11.4 V, and 15040000 µW gives 15.04 W.
    EXPECT_EQ(s.at("autonomie_etat_tension_volts{batterie=\"BAT0\"}"), "11.4");
    EXPECT_EQ(s.at("autonomie_etat_puissance_watts{batterie=\"BAT0\"}"), "15.04");
    EXPECT_EQ(s.count("autonomie_etat_capacite_origine_coulombs{batterie=\"ACPI\\\\PNP0C0A\\\\1\"}"), 0U);

    // No battery: status 2, no family without a series.
    const std::string vide = metriquesEtat(EtatAlimentation{}, Statut::batterieIllisible, 5);
    // With no battery, no per-battery family is written, not even its HELP line.
    EXPECT_EQ(vide,
              "# HELP autonomie_etat_statut_sortie Statut de sortie de --etat (0 : reussi)\n"
              "# TYPE autonomie_etat_statut_sortie gauge\n"
              "autonomie_etat_statut_sortie 2\n"
              "# HELP autonomie_etat_timestamp_seconds Instant de la lecture, en secondes depuis 1970-01-01 UTC\n"
              "# TYPE autonomie_etat_timestamp_seconds gauge\n"
              "autonomie_etat_timestamp_seconds 5\n"
              "# HELP autonomie_etat_batteries Nombre de batteries du systeme\n"
              "# TYPE autonomie_etat_batteries gauge\n"
              "autonomie_etat_batteries 0\n");
}

// The JSON keys and the metric names come from the same choice of flow unit: watts for energy,
// amperes for charge.
TEST(Metriques, debitNommeCommeDansLeJson)
{
    // The series and the JSON keys read one table: W or A, never both.
    EXPECT_EQ(ligneJson(debitJson(true, 1.5, 1.25, 1.75)),
              "{\"puissance_max_w\":1.75,\"puissance_min_w\":1.25,\"puissance_w\":1.5}\n");
    // The keys come out in alphabetical order, not in argument order.
    EXPECT_EQ(ligneJson(debitJson(false, 1.5, 1.25, 1.75)),
              "{\"courant_a\":1.5,\"courant_max_a\":1.75,\"courant_min_a\":1.25}\n");
    // `nomsDebit` gives the unit word used in the metric names: `watts`, or `coulombs` for a
    // charge sum.
    EXPECT_EQ(nomsDebit(true).unite, "watts");
    EXPECT_EQ(nomsDebit(false).cumul, "coulombs");
}

// Averages and sums over optional values, and the micro/milli/hour conversions behind the metrics.
TEST(Grandeurs, moyenneEtConversions)
{
    const std::vector<std::optional<double>> valeurs{1.0, std::nullopt, 2.0};
    const auto telle = [](const std::optional<double>& x) { return x; };
    // `passer` skips the empty value, giving (1 + 2) / 2 = 1.5.
    EXPECT_EQ(moyenne(valeurs, telle, SiAbsent::passer), 1.5);
    // `renoncer` gives up as soon as one value is missing.
    EXPECT_FALSE(moyenne(valeurs, telle, SiAbsent::renoncer));
    // An empty input has no average, even with `passer`.
    EXPECT_FALSE(moyenne(std::vector<std::optional<double>>{}, telle, SiAbsent::passer));
    const auto cumul = cumuler(valeurs, telle, SiAbsent::passer);
    ASSERT_TRUE(cumul);
    // The sum counts only the two values present.
    EXPECT_EQ(cumul->somme, 3.0);
    EXPECT_EQ(cumul->nombre, 2U);
    // µAh × µV / 1e6 gives µWh: 2e6 × 12e6 / 1e6 = 24e6.
    EXPECT_EQ(energieDe(2e6, 12e6), 24e6);  // 2 Ah at 12 V: 24 Wh
    EXPECT_EQ(depuisMicro(11400000.0), 11.4);
    // An amount over 3600 seconds gives that same amount per hour.
    EXPECT_EQ(debitMoyen(10.0, 3600.0), 10.0);
    EXPECT_EQ(milliDepuisUnite(2.5), 2500.0);
    EXPECT_EQ(milliDepuisMicro(2500.0), 2.5);
}

}  // namespace
