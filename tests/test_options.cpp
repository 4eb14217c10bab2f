/*
 * Tests for the command-line parser. Each test passes an argument list through the helper
 * analyser, which calls analyserLigneDeCommande. It then checks the returned LigneDeCommande:
 * statut, the error text, the standard-output text and the Options fields. A set statut means the
 * program stops with that status: a refusal, help or the version. An empty statut means parsing
 * succeeded and Options holds what to run. Most tests are tables of cases run in a loop, and each
 * check is tagged with an argument so a failure names its case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandes/options.h"

namespace {

// Builds a C-style argv from the list and parses it. The list is taken by value, so its strings
// are writable copies that outlive the call. The default Processeurs {4, 4} makes tous and the
// accepted range both 4 cores. coeursPermis shows that with {4, 2}, tous gives 2 while numbers up
// to 4 are still accepted.
LigneDeCommande analyser(std::vector<std::string> arguments, Processeurs processeurs = {4, 4})
{
    // argv[0] is the program name, so the parser reads options from index 1 on, as getopt does.
    arguments.insert(arguments.begin(), "autonomie");
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        // The pointers stay valid because nothing is added to arguments after this loop, so its
        // strings are never moved.
        argv.push_back(argument.data());
    }
    // Ends argv with a null pointer after argc entries, as main receives it.
    argv.push_back(nullptr);
    // argc counts the program name but not the terminating null.
    return analyserLigneDeCommande(static_cast<int>(arguments.size()), argv.data(), processeurs);
}

// Hint appended to most usage errors. The tables show it is left out after the invalid core-count
// and invalid-duration messages.
const std::string essayez = "Essayez 'autonomie --help'.\n";

// Each refused line must set a status, give the exact error text and print nothing on standard
// output.
TEST(Options, refusees)
{
    // statut is the expected exit code as an int: 64 for a malformed command line, 1 for an
    // invalid duration, matching the status list in the help.
    const struct {
        std::vector<std::string> arguments;
        int statut;
        std::string erreur;
    } cas[] = {
        {{"--inconnue"}, 64, "Option inconnue ou ambigue : --inconnue\n" + essayez},
        {{"--inconnue=3"}, 64, "Option inconnue ou ambigue : --inconnue\n" + essayez},
        {{"--j", "x"}, 64, "Option inconnue ou ambigue : --j\n" + essayez},  // --journal or --json
        {{"-x"}, 64, "Option inconnue : -x\n" + essayez},
        {{"-nx"}, 64, "Option inconnue : -x\n" + essayez},
        {{"--duree"}, 64, "L'option -d, --duree demande une valeur.\n" + essayez},
        {{"-j"}, 64, "L'option -j, --journal demande une valeur.\n" + essayez},
        {{"--precis=oui"}, 64, "L'option -p, --precis ne prend pas de valeur.\n" + essayez},
        {{"--json=1", "-d", "5"}, 64, "L'option --json ne prend pas de valeur.\n" + essayez},
        {{"--pre=1"}, 64, "L'option -p, --precis ne prend pas de valeur.\n" + essayez},
        {{"--precision"}, 64, "L'option --precision demande une valeur.\n" + essayez},
        {{"120"}, 64, "Argument inattendu : 120\n" + essayez},
        {{"-d", "5", "--", "-n"}, 64, "Argument inattendu : -n\n" + essayez},
        {{"--json"},
         64,
         "L'option --json demande --duree : la duree ne peut pas etre demandee au clavier.\n" + essayez},
        {{"-c", "-1"}, 64, "Nombre de coeurs invalide : entre 0 et 4, ou tous.\n"},
        {{"-c", "5"}, 64, "Nombre de coeurs invalide : entre 0 et 4, ou tous.\n"},
        {{"--coeurs", "deux"}, 64, "Nombre de coeurs invalide : entre 0 et 4, ou tous.\n"},
        {{"--coeurs=2x"}, 64, "Nombre de coeurs invalide : entre 0 et 4, ou tous.\n"},
        // A rundown: a whole percent from 0 to 99, and its log.
        {{"--jusqua", "100", "-j", "r.csv"},
         64,
         "Seuil invalide pour --jusqua : un pourcentage entier de 0 a 99.\n" + essayez},
        {{"--jusqua=-1", "-j", "r.csv"},
         64,
         "Seuil invalide pour --jusqua : un pourcentage entier de 0 a 99.\n" + essayez},
        {{"--jusqua", "5%", "-j", "r.csv"},
         64,
         "Seuil invalide pour --jusqua : un pourcentage entier de 0 a 99.\n" + essayez},
        {{"--jusqua", "5", "-d", "60"},
         64,
         "L'option --jusqua demande --journal : le journal est le seul releve d'une decharge jusqu'au bout.\n" +
             essayez},
        {{"--jusqua"}, 64, "L'option --jusqua demande une valeur.\n" + essayez},
        {{"--jusqua", "5", "-j", "r.csv", "--precision", "5"},
         64,
         "L'option --jusqua mesure la decharge jusqu'a son seuil : elle ne se combine pas avec --precision, qui "
         "l'arreterait avant.\n" +
             essayez},
        // An analysis runs no test; a chart needs a log.
        {{"--analyser", "r.csv", "-d", "5"},
         64,
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --duree.\n" + essayez},
        {{"--analyser", "r.csv", "-c", "1"},
         64,
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --coeurs.\n" + essayez},
        {{"-j", "r.csv", "--analyser", "r.csv"},
         64,
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --journal.\n" + essayez},
        {{"--graphique", "r.svg", "-d", "5"}, 64, "L'option --graphique demande --analyser ou --journal.\n" + essayez},
        {{"-j", "r.csv", "--graphique", "r.csv"},
         64,
         "L'option --graphique remplacerait le journal : choisissez un autre fichier.\n" + essayez},
        {{"--analyser", "r.csv", "--graphique=r.csv"},
         64,
         "L'option --graphique remplacerait le journal : choisissez un autre fichier.\n" + essayez},
        {{"--duree", "2x"}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
        {{"--duree", "0"}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
        {{"-d", "-5"}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
        {{"-d", " 5"}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
        {{"-d", ""}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
        {{"-d", "2147483648"}, 1, "Duree invalide : entrez un nombre entier de secondes superieur a 0.\n"},
    };
    // One message covers every bad --precision value, so those cases share a loop instead of table
    // rows.
    const std::string precisionInvalide = "Precision invalide : entrez un pourcentage entre 0,1 et 50.\n";
    // Range 0.1 to 50: "0.09" is just below and "50.1" just above. "1e1" would be 10, inside the
    // range, yet is refused, as are nan, inf, a leading space and "2,5,0". Only a plain decimal
    // with one point or comma is accepted, as "2,5" is in acceptees.
    for (const char* valeur : {"0", "0.09", "50.1", "-2", "2%", "", "nan", "inf", "1e1", "deux", "2,5,0", " 2"}) {
        const LigneDeCommande ligne = analyser({"--precision", valeur});
        // ASSERT stops this case before an empty statut would be dereferenced below.
        ASSERT_TRUE(ligne.statut) << valeur;
        // enEntier turns the Statut into its numeric exit code for comparison with 64.
        EXPECT_EQ(enEntier(*ligne.statut), 64) << valeur;
        EXPECT_EQ(ligne.erreur, precisionInvalide) << valeur;
    }
    // Tagging with front() names the case by its first argument; two cases may share it, so the
    // error text tells them apart.
    for (const auto& c : cas) {
        const LigneDeCommande ligne = analyser(c.arguments);
        ASSERT_TRUE(ligne.statut) << c.arguments.front();
        EXPECT_EQ(enEntier(*ligne.statut), c.statut) << c.arguments.front();
        EXPECT_EQ(ligne.erreur, c.erreur) << c.arguments.front();
        EXPECT_EQ(ligne.sortie, "") << c.arguments.front();
    }
}

// Each accepted line must leave statut empty and give exactly the listed Options; Options{} is the
// result with no argument at all. The cases show that --json and --veille bring sansAttente with
// them. They also show that --precision sets precis too, and that -d takes its value attached, up
// to 2147483647 (2147483648 is refused above).
TEST(Options, acceptees)
{
    // Designated initializers in attendues must follow the declaration order of the Options
    // fields, or the table does not compile.
    const struct {
        std::vector<std::string> arguments;
        Options attendues;
    } cas[] = {
        {{}, Options{}},
        {{"--duree", "300", "--precis", "--json"},
         Options{.delai = 300, .sansAttente = true, .precis = true, .json = true}},
        {{"-d2147483647", "-np"}, Options{.delai = 2147483647, .sansAttente = true, .precis = true}},
        {{"--dur=5", "--sans"}, Options{.delai = 5, .sansAttente = true}},  // unambiguous prefixes
        {{"-c", "tous", "-j", "journal.csv"}, Options{.coeurs = 4, .journal = "journal.csv"}},
        {{"--coeurs=3", "--journal=-"}, Options{.coeurs = 3, .journal = "-"}},
        // --precis's old abbreviations keep their meaning beside --precision.
        {{"--pre", "-d", "5"}, Options{.delai = 5, .precis = true}},
        {{"--p"}, Options{.precis = true}},
        {{"--precision", "2,5"}, Options{.precis = true, .precision = 2.5}},
        {{"--precisio=0.1"}, Options{.precis = true, .precision = 0.1}},
        {{"--precision", "50"}, Options{.precis = true, .precision = 50.0}},
        // A rundown needs no duration, even in JSON; an analysis runs no test.
        {{"--jusqua", "0", "-j", "r.csv", "--json"},
         Options{.sansAttente = true, .journal = "r.csv", .json = true, .jusqua = 0}},
        {{"--jusqua=99", "-d", "60", "-j", "r.csv", "--graphique", "r.svg"},
         Options{.delai = 60, .journal = "r.csv", .jusqua = 99, .graphique = "r.svg"}},
        {{"--analyser", "r.csv", "--json", "--gr", "r.svg", "-n"},
         Options{.sansAttente = true, .json = true, .analyser = "r.csv", .graphique = "r.svg"}},
        // The drain asleep ends on a key or a signal: JSON needs no duration.
        {{"--veille", "--json"}, Options{.sansAttente = true, .json = true, .veille = true}},
        {{"--veille", "-d", "600", "-j", "v.csv", "--graphique", "v.svg", "-n"},
         Options{.delai = 600, .sansAttente = true, .journal = "v.csv", .graphique = "v.svg", .veille = true}},
    };
    // Fields are compared one by one, so a field added to Options is checked only once a line is
    // added here.
    for (const auto& c : cas) {
        const LigneDeCommande ligne = analyser(c.arguments);
        // On failure, prints the error text to show why the line was refused.
        EXPECT_FALSE(ligne.statut) << ligne.erreur;
        const Options& o = ligne.options;
        const Options& a = c.attendues;
        EXPECT_EQ(o.delai, a.delai);
        EXPECT_EQ(o.sansAttente, a.sansAttente);
        EXPECT_EQ(o.precis, a.precis);
        EXPECT_EQ(o.coeurs, a.coeurs);
        EXPECT_EQ(o.journal, a.journal);
        EXPECT_EQ(o.json, a.json);
        EXPECT_EQ(o.precision, a.precision);
        EXPECT_EQ(o.jusqua, a.jusqua);
        EXPECT_EQ(o.analyser, a.analyser);
        EXPECT_EQ(o.graphique, a.graphique);
        EXPECT_EQ(o.veille, a.veille);
    }
}

// With {4, 2}, tous resolves to the 2 cores that may be used, and a number may go up to the 4
// online. Here 5 is refused with a message that still says 4.
TEST(Options, coeursPermis)
{
    // Run on 2 of 4 processors: tous is those 2; a number may ask for more,
    // up to the processors online.
    const struct {
        std::string valeur;
        // nullopt marks a value that must be refused.
        std::optional<int> coeurs;
    } cas[] = {{"tous", 2}, {"0", 0}, {"1", 1}, {"3", 3}, {"4", 4}, {"5", std::nullopt}};
    for (const auto& c : cas) {
        // Only the Processeurs argument differs from the default here, which isolates how tous and
        // the upper bound are chosen.
        const LigneDeCommande ligne = analyser({"-c", c.valeur}, {4, 2});
        if (c.coeurs) {
            EXPECT_FALSE(ligne.statut) << c.valeur;
            EXPECT_EQ(ligne.options.coeurs, *c.coeurs) << c.valeur;
        } else {
            ASSERT_TRUE(ligne.statut) << c.valeur;
            EXPECT_EQ(ligne.erreur, "Nombre de coeurs invalide : entre 0 et 4, ou tous.\n");
        }
    }
}

// A is the value of --comparer, written apart or after '='. B is the single operand, wherever it
// stands, even before the option, since getopt permutes operands. The two names land in
// comparer->first and comparer->second.
TEST(Options, comparer)
{
    // A then B, B the operand that follows, in any order getopt allows.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--comparer", "a.csv", "b.csv"},
                                               {"--comparer=a.csv", "b.csv", "--json"},
                                               {"b.csv", "--comparer", "a.csv"},
                                               {"--comp", "a.csv", "b.csv", "--graphique", "c.svg"}}) {
        const LigneDeCommande ligne = analyser(arguments);
        // ASSERT, because comparer is dereferenced right after; a refusal would make that
        // undefined.
        ASSERT_FALSE(ligne.statut) << ligne.erreur;
        ASSERT_TRUE(ligne.options.comparer);
        EXPECT_EQ(ligne.options.comparer->first, "a.csv");
        EXPECT_EQ(ligne.options.comparer->second, "b.csv");
    }
    // A missing second file, a third operand, or any option that writes or runs a test is a usage
    // error. --etat with --comparer is reported through the --etat message, not the --comparer
    // one.
    const struct {
        std::vector<std::string> arguments;
        std::string erreur;
    } refus[] = {
        {{"--comparer", "a.csv"}, "L'option --comparer demande deux journaux : --comparer A.csv B.csv\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "c.csv"}, "Argument inattendu : c.csv\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "-d", "5"},
         "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec --duree.\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "-p"},
         "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec --precis.\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "--analyser", "c.csv"},
         "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec --analyser.\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "-j", "c.csv"},
         "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec --journal.\n" + essayez},
        {{"--etat", "--comparer", "a.csv", "b.csv"},
         "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
    };
    for (const auto& r : refus) {
        const LigneDeCommande ligne = analyser(r.arguments);
        // Tags with back() because these cases all begin with --comparer or --etat.
        ASSERT_TRUE(ligne.statut) << r.arguments.back();
        // Compares the enumerator itself; Statut::usage is the 64 seen as an int in the refusees
        // table.
        EXPECT_EQ(*ligne.statut, Statut::usage);
        EXPECT_EQ(ligne.erreur, r.erreur);
    }
}

// --etat reads the batteries at once: accepted alone or with --json, even abbreviated to --et and
// after --json. Every test-only option is refused with one fixed message.
TEST(Options, etat)
{
    // At once, alone or with --json, which then needs no duration.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--etat"}, {"--etat", "--json"}, {"--json", "--et"}}) {
        const LigneDeCommande ligne = analyser(arguments);
        EXPECT_FALSE(ligne.statut) << ligne.erreur;
        EXPECT_TRUE(ligne.options.etat);
        // The two-argument cases are exactly those with --json, so the expected flag follows the
        // size.
        EXPECT_EQ(ligne.options.json, arguments.size() == 2);
    }
    // No test runs: what only a test uses is an error.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--etat", "-d", "5"},
                                                                       {"-p", "--etat"},
                                                                       {"--etat", "-c", "2"},
                                                                       {"--etat", "-j", "f.csv"},
                                                                       {"--etat", "-n"},
                                                                       {"--etat", "--precision", "5"}}) {
        const LigneDeCommande ligne = analyser(arguments);
        ASSERT_TRUE(ligne.statut) << arguments.front();
        EXPECT_EQ(*ligne.statut, Statut::usage);
        EXPECT_EQ(ligne.erreur,
                  "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez);
    }
    // Like --precis and --json, --etat is a flag: an attached value is a usage error.
    EXPECT_EQ(analyser({"--etat=1"}).erreur, "L'option --etat ne prend pas de valeur.\n" + essayez);
    // Help is not refused by --etat's restriction; it ends parsing with success even where --etat
    // would refuse other options.
    EXPECT_EQ(*analyser({"--etat", "--help"}).statut, Statut::reussi);
}

// Help and version are successes with empty error text, and help is not blocked by options read
// before it.
TEST(Options, aideEtVersion)
{
    // "--he" is an unambiguous prefix of --help.
    for (const char* aide : {"-h", "--help", "--he"}) {
        // -d 5 before the help option must not change the outcome.
        const LigneDeCommande ligne = analyser({"-d", "5", aide});
        ASSERT_TRUE(ligne.statut);
        EXPECT_EQ(*ligne.statut, Statut::reussi);
        EXPECT_EQ(ligne.erreur, "");
        // Every option, the statuses and an example.
        for (const char* texte :
             {"--duree", "--sans-attente", "--precis", "--coeurs", "--journal", "--json", "--help", "--version",
              "--jusqua", "--analyser", "--graphique", "--etat", "64", "65", "66", "73", "autonomie --duree 300"}) {
            // Only checks that each option, some exit statuses and the example appear; aideEntiere
            // checks the whole text.
            EXPECT_NE(ligne.sortie.find(texte), std::string::npos) << texte;
        }
    }
    // --v and --ve meant --version before --veille came, and still do.
    for (const char* version : {"-V", "--v", "--ve", "--vers"}) {
        const LigneDeCommande ligne = analyser({version});
        ASSERT_TRUE(ligne.statut) << version;
        EXPECT_EQ(*ligne.statut, Statut::reussi);
        // The version line is the program name, a space, the AUTONOMIE_VERSION macro and a
        // newline, on standard output.
        EXPECT_EQ(ligne.sortie, std::string("autonomie ") + AUTONOMIE_VERSION + "\n") << version;
    }
}

// Any change to an option's wording, alignment or the status list must be made to this text as
// well.
TEST(Options, aideEntiere)
{
    // Built from the option table, byte for byte.
    const std::string attendue =
        "Usage : autonomie [OPTION]...\n"
        "Mesure la decharge de la batterie pendant que le processeur travaille a plein\n"
        "regime, et en deduit l'autonomie de l'ordinateur en minutes.\n"
        "\n"
        "  -d, --duree N          duree du test en secondes (sinon, elle est demandee)\n"
        "  -n, --sans-attente     ne pas attendre une touche a la fin\n"
        "  -p, --precis           mesure precise sur les compteurs d'energie de la batterie :\n"
        "                         puissance, sante, cycles, autonomie mesuree, sa precision\n"
        "      --precision P      mesure precise, le test s'arrete des qu'elle est a plus\n"
        "                         ou moins P % (0,1 a 50) ; au plus la duree du test\n"
        "  -c, --coeurs N         occuper N processeurs (tous : ceux permis), 1 par defaut ;\n"
        "                         0 : aucune charge, la machine mesuree telle quelle\n"
        "  -j, --journal FICHIER  journal CSV des releves, environ un par seconde\n"
        "      --json             resultat en un objet JSON sur la sortie standard\n"
        "                         (demande --duree, --jusqua, --analyser, --comparer,\n"
        "                         --usure ou --veille ; implique --sans-attente)\n"
        "      --jusqua N         charge jusqu'a ce que la batterie soit a N % ou moins\n"
        "                         (0 a 99 ; avec --duree, au premier des deux) ;\n"
        "                         demande --journal\n"
        "      --analyser FICHIER analyser un journal : decharge, puissance, arret ;\n"
        "                         aucun test, aucune batterie necessaire\n"
        "      --comparer A B     comparer deux journaux : ce que B consomme de plus ou de\n"
        "                         moins que A, a plus ou moins combien ; aucun test\n"
        "      --usure CSV        usure de chaque batterie d'apres un historique (voir\n"
        "                         --historique) : perte par an, date des 80 % ; aucun test\n"
        "      --veille           consommation en veille : releve la batterie sans charge\n"
        "                         jusqu'a Entree, Ctrl+C ou --duree, et dit chaque mise en\n"
        "                         veille a son reveil : duree, energie, puissance, % par heure\n"
        "      --graphique SVG    graphique SVG du journal (avec --analyser ou --journal ;\n"
        "                         avec --comparer, les deux decharges ; avec --usure,\n"
        "                         la sante au fil du temps)\n"
        "      --etat             etat et sante de chaque batterie, tout de suite, sans\n"
        "                         test (avec --json : en un objet JSON)\n"
        "      --historique CSV   avec --etat : ajouter une ligne par batterie a\n"
        "                         l'historique CSV, pour suivre son usure\n"
        "      --metriques PROM   chiffres du test, de --etat ou de --veille (aussi a\n"
        "                         chaque reveil) au format texte de Prometheus, pour le\n"
        "                         collecteur textfile de node_exporter\n"
        "  -h, --help             afficher cette aide et quitter\n"
        "  -V, --version          afficher la version et quitter\n"
        "\n"
        "Statuts de sortie :\n"
        "   0  le test a eu lieu\n"
        "   1  duree invalide\n"
        "   2  aucune batterie lisible, ou les batteries ont change pendant le test\n"
        "   3  le rapport n'a pas pu etre ecrit\n"
        "  64  ligne de commande incorrecte\n"
        "  65  le fichier a analyser n'est pas un journal lisible\n"
        "  66  le fichier a analyser est introuvable ou illisible\n"
        "  71  le systeme n'a pas permis de lancer la charge\n"
        "  73  journal, graphique ou metriques impossible a creer\n"
        "\n"
        "Exemple :\n"
        "  autonomie --duree 300 --precis --json > resultat.json\n";
    // Exact byte comparison, so a trailing space or a changed column width fails here.
    EXPECT_EQ(analyser({"--help"}).sortie, attendue);
}

// When a mode refuses several options, the message names one of them; these cases pin which one.
TEST(Options, refusParLeMode)
{
    // An analysis names the first option it refuses in the help's order,
    // --precision as written, not as the --precis it implies; --etat refuses
    // even --precis abbreviated.
    const struct {
        std::vector<std::string> arguments;
        std::string erreur;
    } cas[] = {
        {{"--analyser", "r.csv", "--precision", "5"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --precision.\n" + essayez},
        {{"--comparer", "a.csv", "b.csv", "--precision", "5"},
         "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec --precision.\n" +
             essayez},
        {{"--usure", "h.csv", "--precision=5"},
         "L'option --usure lit un historique deja ecrit : elle ne se combine pas avec --precision.\n" + essayez},
        // The drain asleep runs no load and no test: none of their options.
        {{"--veille", "-c", "2"},
         "L'option --veille mesure sans charge ni test : elle ne se combine pas avec --coeurs.\n" + essayez},
        {{"--veille", "--precis"},
         "L'option --veille mesure sans charge ni test : elle ne se combine pas avec --precis.\n" + essayez},
        {{"--veille", "--jusqua", "5", "-j", "v.csv"},
         "L'option --veille mesure sans charge ni test : elle ne se combine pas avec --jusqua.\n" + essayez},
        {{"--analyser", "r.csv", "--veille"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --veille.\n" + essayez},
        {{"--veille", "--etat"},
         "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
        {{"--analyser", "r.csv", "--precis", "--precision", "5"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --precis.\n" + essayez},
        {{"--analyser", "r.csv", "--jusqua", "5", "-j", "x.csv"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --journal.\n" + essayez},
        {{"-c", "2", "--analyser", "r.csv", "-d", "5"},
         "L'option --analyser ne lance pas de test : elle ne se combine pas avec --duree.\n" + essayez},
        {{"--analyser", "r.csv", "--etat"},
         "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
        {{"--etat", "--pre"}, "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
        {{"--etat", "--graphique", "g.svg"},
         "L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n" + essayez},
    };
    // Every case is a usage error, tagged by its first argument.
    for (const auto& c : cas) {
        const LigneDeCommande ligne = analyser(c.arguments);
        ASSERT_TRUE(ligne.statut) << c.arguments.front();
        EXPECT_EQ(*ligne.statut, Statut::usage) << c.arguments.front();
        EXPECT_EQ(ligne.erreur, c.erreur) << c.arguments.front();
    }
}

// An argument taken as an option's value is never read as an option, whatever its spelling.
TEST(Options, valeurQuiRessembleAPrecis)
{
    // A value is the user's, even one spelled like an abbreviation of --precis:
    // a file named --p is not --precis.
    const LigneDeCommande journal = analyser({"-j", "--p", "-d", "5"});
    EXPECT_FALSE(journal.statut) << journal.erreur;
    EXPECT_EQ(journal.options.journal, "--p");
    EXPECT_FALSE(journal.options.precis);
    // Both option values begin with "--" and are kept as given, so neither sets precis.
    const LigneDeCommande analyse = analyser({"--analyser", "--pre", "--graphique", "--preci"});
    EXPECT_FALSE(analyse.statut) << analyse.erreur;
    EXPECT_EQ(analyse.options.analyser, "--pre");
    EXPECT_EQ(analyse.options.graphique, "--preci");
    // A value "--" ends no options: what follows is still read.
    const LigneDeCommande apres = analyser({"--graphique", "--", "--pre=1"});
    ASSERT_TRUE(apres.statut);
    // The message names the full option, -p, --precis, not the abbreviation typed.
    EXPECT_EQ(apres.erreur, "L'option -p, --precis ne prend pas de valeur.\n" + essayez);
}

}  // namespace
