/*
 * Turns the command line into Options, or into a stop with a status, text for the user and an
 * error message. analyserLigneDeCommande first rewrites the short forms of --precis and builds a
 * mutable argv over its own copy of the words. It then reads every option with getopt_long, and a
 * value that does not parse returns at once. After that it checks the remaining words and the
 * options that do not go together, in a fixed order, and the first failure is the one reported.
 * The helpers above build those stop results.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "fichier.h"
#include "textes.h"

namespace {

// Long only.
constexpr int optionJson = 1000;
// Long-only codes start at 1000, above any short letter, so they never clash with one; nomsDe
// relies on codes under 128 being the short letters.
constexpr int optionPrecision = 1001;
constexpr int optionJusqua = 1002;
constexpr int optionAnalyser = 1003;
constexpr int optionGraphique = 1004;
constexpr int optionEtat = 1005;
constexpr int optionMetriques = 1006;

// A percentage for --precision: 0.1 to 50, with a decimal point or comma.
std::optional<double> lirePrecision(std::string texte)
{
    // A comma becomes a point, so "2,5" reads as 2.5; the fixed format refuses exponents such as
    // "1e1", and the negated range test also rejects a NaN.
    std::replace(texte.begin(), texte.end(), ',', '.');
    double valeur = 0.0;
    const char* fin = texte.data() + texte.size();
    const auto [ptr, erreur] = std::from_chars(texte.data(), fin, valeur, std::chars_format::fixed);
    if (texte.empty() || erreur != std::errc{} || ptr != fin || !(valeur >= 0.1 && valeur <= 50.0)) {
        return std::nullopt;
    }
    return valeur;
}

LigneDeCommande arreter(Statut statut, std::string sortie, std::string erreur)
{
    // A set statut tells the caller to stop with these texts; only a nullopt statut, as at the end
    // of analyserLigneDeCommande, lets it run with the options.
    return LigneDeCommande{{}, statut, std::move(sortie), std::move(erreur)};
}

LigneDeCommande erreurDUsage(std::string message)
{
    return arreter(Statut::usage, {}, std::move(message));
}

// A whole argument: digits only, within the int range.
std::optional<int> lireEntier(std::string_view texte)
{
    int valeur = 0;
    const char* fin = texte.data() + texte.size();
    const auto [ptr, erreur] = std::from_chars(texte.data(), fin, valeur);
    // from_chars would take a leading '-', so it is refused here; an overflow gives an error code
    // and so also nullopt. "0" passes, and each caller sets its own lower bound.
    if (texte.empty() || texte.front() == '-' || erreur != std::errc{} || ptr != fin) {
        return std::nullopt;
    }
    return valeur;
}

// The option as the user wrote it, without its value.
std::string nomEcrit(const char* argument)
{
    std::string_view texte(argument);
    // Without '=' find returns npos and substr keeps the whole word, so "--jsn=x" gives "--jsn"
    // and "--jsn" stays "--jsn".
    return std::string(texte.substr(0, texte.find('=')));
}

// "-d, --duree" for the option of that code; empty when there is none.
std::string nomsDe(const option* longues, int code)
{
    for (const option* o = longues; o->name != nullptr; ++o) {
        if (o->val == code) {
            // For 'd' this gives "-d, --duree"; for optionJson, 1000, only "--json".
            std::string noms = code < 128 ? std::string{'-', static_cast<char>(code), ',', ' '} : std::string();
            return noms + "--" + o->name;
        }
    }
    return {};
}

}  // namespace

LigneDeCommande analyserLigneDeCommande(int argc, char* arguments[], Processeurs processeurs)
{
    // --precis was shortened to any of its prefixes before --precision came:
    // they still mean it.
    std::vector<std::string> mots(arguments, arguments + argc);
    // Index 0 is the program's name, and the words after "--" are operands that are left as
    // written.
    for (std::size_t i = 1; i < mots.size() && mots[i] != "--"; ++i) {
        const std::string_view mot(mots[i]);
        if (!mot.starts_with("--")) {
            continue;
        }
        // Without '=', npos minus 2 makes substr run to the end. "--pre=x" becomes "--precis=x",
        // which getopt_long would otherwise find ambiguous between precis and precision. Names of
        // 6 letters or more, such as "precisi", are left for getopt_long to match against
        // --precision.
        const auto nom = mot.substr(2, mot.find('=') - 2);
        if (!nom.empty() && nom.size() < 6 && std::string_view("precis").starts_with(nom)) {
            mots[i] = "--precis" + std::string(mot.substr(2 + nom.size()));
        }
    }
    // The pointers go into the strings of mots, so mots must outlive the parse; the trailing
    // nullptr ends the list as argv does.
    std::vector<char*> argvCopie(mots.size() + 1, nullptr);
    std::transform(mots.begin(), mots.end(), argvCopie.begin(), [](std::string& mot) { return mot.data(); });
    char** argv = argvCopie.data();

    static const option longues[] = {
        {"duree", required_argument, nullptr, 'd'},
        {"sans-attente", no_argument, nullptr, 'n'},
        {"precis", no_argument, nullptr, 'p'},
        {"coeurs", required_argument, nullptr, 'c'},
        {"journal", required_argument, nullptr, 'j'},
        {"json", no_argument, nullptr, optionJson},
        {"precision", required_argument, nullptr, optionPrecision},
        {"jusqua", required_argument, nullptr, optionJusqua},
        {"analyser", required_argument, nullptr, optionAnalyser},
        {"graphique", required_argument, nullptr, optionGraphique},
        {"etat", no_argument, nullptr, optionEtat},
        {"metriques", required_argument, nullptr, optionMetriques},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    bool coeursDonnes = false;
    bool optionDeTest = false;  // one that --etat, which runs no test, refuses
    opterr = 0;                 // our own messages, in French
    optind = 0;                 // from the start, also when called again
    for (;;) {
        // The leading ':' makes a missing value return ':' rather than '?', which the ':' case
        // below turns into its own message.
        const int code = getopt_long(argc, argv, ":d:npc:j:hV", longues, nullptr);
        if (code == -1) {
            break;
        }
        // Latched over the whole loop, so a test option before or after --etat is caught once the
        // loop ends.
        optionDeTest = optionDeTest || code == 'd' || code == 'n' || code == 'p' || code == 'c' || code == 'j' ||
                       code == optionPrecision || code == optionJusqua || code == optionAnalyser ||
                       code == optionGraphique;
        switch (code) {
            case 'd':
                options.delai = lireEntier(optarg);
                if (!options.delai || *options.delai <= 0) {
                    return arreter(Statut::dureeInvalide, {}, messageDureeInvalide() + "\n");
                }
                break;
            case 'n':
                options.sansAttente = true;
                break;
            case 'p':
                options.precis = true;
                break;
            case 'c': {
                const auto coeurs =
                    std::strcmp(optarg, "tous") == 0 ? std::optional<int>(processeurs.permis) : lireEntier(optarg);
                if (!coeurs || *coeurs < 1 || *coeurs > std::max(processeurs.enLigne, processeurs.permis)) {
                    return arreter(Statut::usage, {}, erreurCoeurs(processeurs.enLigne));
                }
                options.coeurs = *coeurs;
                coeursDonnes = true;
                break;
            }
            case 'j':
                options.journal = optarg;
                break;
            case optionPrecision:
                options.precision = lirePrecision(optarg);
                if (!options.precision) {
                    return arreter(Statut::usage, {}, erreurPrecision());
                }
                // A precision implies precise mode, as if --precis had also been given.
                options.precis = true;
                break;
            case optionJson:
                options.json = true;
                // JSON output implies no waiting.
                options.sansAttente = true;
                break;
            case optionEtat:
                options.etat = true;
                break;
            case optionJusqua:
                options.jusqua = lireEntier(optarg);
                // lireEntier has already refused negatives, so the accepted range is 0 to 99.
                if (!options.jusqua || *options.jusqua > 99) {
                    return erreurDUsage(erreurJusqua());
                }
                break;
            case optionAnalyser:
                options.analyser = optarg;
                break;
            case optionGraphique:
                options.graphique = optarg;
                break;
            case optionMetriques:
                options.metriques = optarg;
                break;
            case 'h':
                return arreter(Statut::reussi, texteAide(), {});
            case 'V':
                return arreter(Statut::reussi, std::string("autonomie ") + AUTONOMIE_VERSION + "\n", {});
            case ':':
                return erreurDUsage(erreurDemandeUneValeur(nomsDe(longues, optopt)));
            default:
                // getopt_long leaves optopt at 0 for an unknown long option, and
                // at the option's code for a value given to one that takes none.
                if (optopt == 0) {
                    // getopt_long has already moved optind past the unknown word, so it is at
                    // optind - 1, shown as rewritten above.
                    return erreurDUsage(erreurOptionInconnueOuAmbigue(nomEcrit(argv[optind - 1])));
                }
                if (const std::string noms = nomsDe(longues, optopt); !noms.empty()) {
                    return erreurDUsage(erreurSansValeur(noms));
                }
                // Neither an unknown long name nor a known code: an unknown short letter.
                return erreurDUsage(erreurOptionInconnue(static_cast<char>(optopt)));
        }
    }
    // Any word left over is not an option, and optind points at the first one.
    if (optind < argc) {
        return erreurDUsage(erreurArgumentInattendu(argv[optind]));
    }
    if (options.etat) {
        if (optionDeTest) {
            return erreurDUsage(erreurEtatCombine());
        }
        // --etat alone returns here, before the other combination checks.
        return LigneDeCommande{options, std::nullopt, {}, {}};
    }
    if (options.analyser) {
        // What would only change a test.
        const std::pair<bool, const char*> testSeul[] = {{options.delai.has_value(), "--duree"},
                                                         {options.precis, "--precis"},
                                                         {coeursDonnes, "--coeurs"},
                                                         {options.journal.has_value(), "--journal"},
                                                         {options.jusqua.has_value(), "--jusqua"},
                                                         {options.metriques.has_value(), "--metriques"}};
        // Only the first test option in the table's order is reported.
        for (const auto& [donnee, nom] : testSeul) {
            if (donnee) {
                return erreurDUsage(erreurAnalyserAvec(nom));
            }
        }
    }
    if (options.jusqua && !options.journal) {
        return erreurDUsage(erreurJusquaSansJournal());
    }
    // A rundown runs to its threshold: stopped once sure, it would extrapolate.
    if (options.jusqua && options.precision) {
        return erreurDUsage(erreurJusquaAvecPrecision());
    }
    // A chart needs a log, either written by this run or read by --analyser.
    if (options.graphique && !options.analyser && !options.journal) {
        return erreurDUsage(erreurGraphiqueSansJournal());
    }
    // The chart is written over its file: never over the log it is drawn
    // from, however the two are named.
    const auto surLeJournal = [&options](const std::optional<std::string>& journal) {
        return journal && memeFichier(*options.graphique, *journal);
    };
    if (options.graphique && (surLeJournal(options.journal) || surLeJournal(options.analyser))) {
        return erreurDUsage(erreurGraphiqueSurJournal());
    }
    // The figures replace their file too: never the log nor the chart.
    if (options.metriques && options.journal && memeFichier(*options.metriques, *options.journal)) {
        return erreurDUsage(erreurMetriquesSurJournal());
    }
    if (options.metriques && options.graphique && memeFichier(*options.metriques, *options.graphique)) {
        return erreurDUsage(erreurMetriquesSurGraphique());
    }
    // A rundown asks for no duration, an analysis runs no test.
    if (options.json && !options.delai && !options.jusqua && !options.analyser) {
        return erreurDUsage(erreurJsonSansDuree());
    }
    return LigneDeCommande{options, std::nullopt, {}, {}};
}
