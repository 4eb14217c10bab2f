#include "commandes/options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "plateforme/fichier.h"
#include "rapport/textes.h"

namespace {

// Each option, for the switch that reads it; in the table's order.
enum class Cle {
    duree,
    sansAttente,
    precis,
    precision,
    coeurs,
    journal,
    json,
    jusqua,
    analyser,
    comparer,
    usure,
    veille,
    graphique,
    etat,
    historique,
    metriques,
    aide,
    version
};

// The runs an option may be given in, as bits: the test, the analysis of a
// log (--analyser), the batteries' state (--etat), two logs compared
// (--comparer), the wear over a history (--usure), the drain asleep
// (--veille).
constexpr unsigned enTest = 1;
constexpr unsigned enAnalyse = 2;
constexpr unsigned enEtat = 4;
constexpr unsigned enComparaison = 8;
constexpr unsigned enUsure = 16;
constexpr unsigned enVeille = 32;
constexpr unsigned partout = enTest | enAnalyse | enEtat | enComparaison | enUsure | enVeille;

struct DefinitionOption {
    Cle cle;
    const char* nom;              // long, without its dashes
    char courte;                  // 0: long only
    const char* valeur;           // the value's name in the help; nullptr: takes none
    unsigned modes;               // the runs that accept it
    std::optional<Cle> implique;  // set with it
    const char* aide;             // lines separated by line feeds
};

// Every option, in the help's order: getopt_long's tables, the help and the
// runs that refuse an option all come from here.
constexpr DefinitionOption tableOptions[] = {
    {Cle::duree, "duree", 'd', "N", enTest | enVeille, std::nullopt,
     "duree du test en secondes (sinon, elle est demandee)"},
    {Cle::sansAttente, "sans-attente", 'n', nullptr, enTest | enAnalyse | enComparaison | enUsure | enVeille,
     std::nullopt, "ne pas attendre une touche a la fin"},
    {Cle::precis, "precis", 'p', nullptr, enTest, std::nullopt,
     "mesure precise sur les compteurs d'energie de la batterie :\n"
     "puissance, sante, cycles, autonomie mesuree, sa precision"},
    {Cle::precision, "precision", 0, "P", enTest, Cle::precis,
     "mesure precise, le test s'arrete des qu'elle est a plus\n"
     "ou moins P % (0,1 a 50) ; au plus la duree du test"},
    {Cle::coeurs, "coeurs", 'c', "N", enTest, std::nullopt,
     "occuper N processeurs (tous : ceux permis), 1 par defaut ;\n"
     "0 : aucune charge, la machine mesuree telle quelle"},
    {Cle::journal, "journal", 'j', "FICHIER", enTest | enVeille, std::nullopt,
     "journal CSV des releves, environ un par seconde"},
    {Cle::json, "json", 0, nullptr, partout, Cle::sansAttente,
     "resultat en un objet JSON sur la sortie standard\n"
     "(demande --duree, --jusqua, --analyser, --comparer,\n"
     "--usure ou --veille ; implique --sans-attente)"},
    {Cle::jusqua, "jusqua", 0, "N", enTest, std::nullopt,
     "charge jusqu'a ce que la batterie soit a N % ou moins\n"
     "(0 a 99 ; avec --duree, au premier des deux) ;\n"
     "demande --journal"},
    {Cle::analyser, "analyser", 0, "FICHIER", enAnalyse, std::nullopt,
     "analyser un journal : decharge, puissance, arret ;\n"
     "aucun test, aucune batterie necessaire"},
    {Cle::comparer, "comparer", 0, "A B", enComparaison, std::nullopt,
     "comparer deux journaux : ce que B consomme de plus ou de\n"
     "moins que A, a plus ou moins combien ; aucun test"},
    {Cle::usure, "usure", 0, "CSV", enUsure, std::nullopt,
     "usure de chaque batterie d'apres un historique (voir\n"
     "--historique) : perte par an, date des 80 % ; aucun test"},
    {Cle::veille, "veille", 0, nullptr, enVeille, std::nullopt,
     "consommation en veille : releve la batterie sans charge\n"
     "jusqu'a Entree, Ctrl+C ou --duree, et dit chaque mise en\n"
     "veille a son reveil : duree, energie, puissance, % par heure"},
    {Cle::graphique, "graphique", 0, "SVG", enTest | enAnalyse | enComparaison | enUsure | enVeille, std::nullopt,
     "graphique SVG du journal (avec --analyser ou --journal ;\n"
     "avec --comparer, les deux decharges ; avec --usure,\n"
     "la sante au fil du temps)"},
    {Cle::etat, "etat", 0, nullptr, enEtat, std::nullopt,
     "etat et sante de chaque batterie, tout de suite, sans\n"
     "test (avec --json : en un objet JSON)"},
    {Cle::historique, "historique", 0, "CSV", enEtat, std::nullopt,
     "avec --etat : ajouter une ligne par batterie a\n"
     "l'historique CSV, pour suivre son usure"},
    {Cle::metriques, "metriques", 0, "PROM", enTest | enEtat | enVeille, std::nullopt,
     "chiffres du test, de --etat ou de --veille (aussi a\n"
     "chaque reveil) au format texte de Prometheus, pour le\n"
     "collecteur textfile de node_exporter"},
    {Cle::aide, "help", 'h', nullptr, partout, std::nullopt, "afficher cette aide et quitter"},
    {Cle::version, "version", 'V', nullptr, partout, std::nullopt, "afficher la version et quitter"},
};
constexpr std::size_t nombreOptions = std::size(tableOptions);

// A Cle is its entry's index; an option that another implies is given no
// value.
constexpr bool tableCoherente()
{
    for (std::size_t i = 0; i < nombreOptions; ++i) {
        const auto& implique = tableOptions[i].implique;
        if (static_cast<std::size_t>(tableOptions[i].cle) != i ||
            (implique && (static_cast<std::size_t>(*implique) >= nombreOptions ||
                          tableOptions[static_cast<std::size_t>(*implique)].valeur != nullptr))) {
            return false;
        }
    }
    // cppcheck-suppress knownConditionTrueFalse ; true is what the static_assert checks
    return static_cast<std::size_t>(Cle::version) + 1 == nombreOptions;
}
static_assert(tableCoherente());

const DefinitionOption& definition(Cle cle)
{
    return tableOptions[static_cast<std::size_t>(cle)];
}

// getopt_long's code: the short letter, or a number beyond any character.
int codeDe(const DefinitionOption& d)
{
    return d.courte != 0 ? d.courte : 1000 + static_cast<int>(d.cle);
}

const DefinitionOption* definitionDuCode(int code)
{
    const auto* const trouvee = std::find_if(std::begin(tableOptions), std::end(tableOptions),
                                             [code](const DefinitionOption& d) { return codeDe(d) == code; });
    return trouvee == std::end(tableOptions) ? nullptr : trouvee;
}

std::vector<option> optionsLongues()
{
    std::vector<option> longues;
    std::transform(std::begin(tableOptions), std::end(tableOptions), std::back_inserter(longues),
                   [](const DefinitionOption& d) {
                       return option{d.nom, d.valeur != nullptr ? required_argument : no_argument, nullptr, codeDe(d)};
                   });
    longues.push_back({nullptr, 0, nullptr, 0});
    return longues;
}

// Led by ':' so that a missing value is told from an unknown option.
std::string optionsCourtes()
{
    std::string courtes = ":";
    for (const DefinitionOption& d : tableOptions) {
        if (d.courte != 0) {
            courtes += d.courte;
            courtes += d.valeur != nullptr ? ":" : "";
        }
    }
    return courtes;
}

std::string nomLong(const DefinitionOption& d)
{
    return std::string("--") + d.nom;
}

// "-d, --duree", or "--json" for a long option only.
std::string nomsDe(const DefinitionOption& d)
{
    return (d.courte != 0 ? std::string{'-', d.courte, ',', ' '} : std::string()) + nomLong(d);
}

// Empty for a code of no option.
std::string nomsDuCode(int code)
{
    const DefinitionOption* d = definitionDuCode(code);
    return d != nullptr ? nomsDe(*d) : std::string();
}

std::string lignesAide()
{
    std::string lignes;
    for (const DefinitionOption& d : tableOptions) {
        lignes += ligneAide(d.courte, nomLong(d) + (d.valeur != nullptr ? std::string(" ") + d.valeur : ""), d.aide);
    }
    return lignes;
}

// A percentage for --precision: 0.1 to 50, with a decimal point or comma.
std::optional<double> lirePrecision(std::string texte)
{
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
    if (texte.empty() || texte.front() == '-' || erreur != std::errc{} || ptr != fin) {
        return std::nullopt;
    }
    return valeur;
}

// The option as the user wrote it, without its value.
std::string nomEcrit(const char* argument)
{
    std::string_view texte(argument);
    return std::string(texte.substr(0, texte.find('=')));
}

// --precis was shortened to any of its prefixes before --precision came,
// --help to --h before --historique, and --version to --v and --ve before
// --veille: they still mean them, though getopt_long finds them ambiguous.
const DefinitionOption* abregeAncien(std::string_view ecrit)
{
    const std::string_view precis = definition(Cle::precis).nom;
    const std::string_view nom = ecrit.substr(std::min<std::size_t>(2, ecrit.size()));
    if (!ecrit.starts_with("--") || nom.empty()) {
        return nullptr;
    }
    if (nom.size() < precis.size() && precis.starts_with(nom)) {
        return &definition(Cle::precis);
    }
    if (nom == "v" || nom == "ve") {
        return &definition(Cle::version);
    }
    return nom == "h" ? &definition(Cle::aide) : nullptr;
}

// The option's value into options; an answer to give at once when it ends
// the command line (help, version, a wrong value).
std::optional<LigneDeCommande> appliquer(Cle cle, const char* valeur, Options& options, Processeurs processeurs)
{
    switch (cle) {
        case Cle::duree:
            options.delai = lireEntier(valeur);
            if (!options.delai || *options.delai <= 0) {
                return arreter(Statut::dureeInvalide, {}, messageDureeInvalide() + "\n");
            }
            break;
        case Cle::sansAttente:
            options.sansAttente = true;
            break;
        case Cle::precis:
            options.precis = true;
            break;
        case Cle::precision:
            options.precision = lirePrecision(valeur);
            if (!options.precision) {
                return arreter(Statut::usage, {}, erreurPrecision());
            }
            break;
        case Cle::coeurs: {
            const auto coeurs =
                std::strcmp(valeur, "tous") == 0 ? std::optional<int>(processeurs.permis) : lireEntier(valeur);
            if (!coeurs || *coeurs < 0 || *coeurs > std::max(processeurs.enLigne, processeurs.permis)) {
                return arreter(Statut::usage, {}, erreurCoeurs(processeurs.enLigne));
            }
            options.coeurs = *coeurs;
            break;
        }
        case Cle::journal:
            options.journal = valeur;
            break;
        case Cle::json:
            options.json = true;
            break;
        case Cle::jusqua:
            options.jusqua = lireEntier(valeur);
            if (!options.jusqua || *options.jusqua > 99) {
                return erreurDUsage(erreurJusqua());
            }
            break;
        case Cle::analyser:
            options.analyser = valeur;
            break;
        case Cle::comparer:
            // B is the operand that follows.
            options.comparer = std::make_pair(std::string(valeur), std::string());
            break;
        case Cle::usure:
            options.usure = valeur;
            break;
        case Cle::veille:
            options.veille = true;
            break;
        case Cle::historique:
            options.historique = valeur;
            break;
        case Cle::graphique:
            options.graphique = valeur;
            break;
        case Cle::etat:
            options.etat = true;
            break;
        case Cle::metriques:
            options.metriques = valeur;
            break;
        case Cle::aide:
            return arreter(Statut::reussi, texteAide(lignesAide()), {});
        case Cle::version:
            return arreter(Statut::reussi, std::string("autonomie ") + AUTONOMIE_VERSION + "\n", {});
    }
    return std::nullopt;
}

}  // namespace

LigneDeCommande analyserLigneDeCommande(int argc, char* arguments[], Processeurs processeurs)
{
    // getopt_long reorders the arguments: a copy, so that argv stays as given.
    std::vector<char*> argvCopie(arguments, arguments + argc);
    argvCopie.push_back(nullptr);
    char** argv = argvCopie.data();

    const std::vector<option> longues = optionsLongues();
    const std::string courtes = optionsCourtes();
    Options options;
    std::array<bool, nombreOptions> donnees{};  // as written, without what they imply
    opterr = 0;                                 // our own messages, in French
    optind = 0;                                 // from the start, also when called again
    for (;;) {
        const int code = getopt_long(argc, argv, courtes.c_str(), longues.data(), nullptr);
        if (code == -1) {
            break;
        }
        if (code == ':') {
            return erreurDUsage(erreurDemandeUneValeur(nomsDuCode(optopt)));
        }
        const DefinitionOption* d = definitionDuCode(code);
        if (d == nullptr) {
            // getopt_long leaves optopt at 0 for an unknown or ambiguous long
            // option, and at the option's code for a value given to one that
            // takes none.
            if (optopt != 0) {
                const std::string noms = nomsDuCode(optopt);
                return erreurDUsage(noms.empty() ? erreurOptionInconnue(static_cast<char>(optopt))
                                                 : erreurSansValeur(noms));
            }
            const std::string ecrit = nomEcrit(argv[optind - 1]);
            d = abregeAncien(ecrit);
            if (d == nullptr) {
                return erreurDUsage(erreurOptionInconnueOuAmbigue(ecrit));
            }
            if (std::strchr(argv[optind - 1], '=') != nullptr) {
                return erreurDUsage(erreurSansValeur(nomsDe(*d)));
            }
        }
        donnees[static_cast<std::size_t>(d->cle)] = true;
        if (auto reponse = appliquer(d->cle, optarg, options, processeurs)) {
            return std::move(*reponse);
        }
        if (d->implique) {
            appliquer(*d->implique, nullptr, options, processeurs);
        }
    }
    if (options.comparer) {
        if (optind == argc) {
            return erreurDUsage(erreurComparerSansB());
        }
        options.comparer->second = argv[optind++];
    }
    if (optind < argc) {
        return erreurDUsage(erreurArgumentInattendu(argv[optind]));
    }
    // A run refuses the options it has no use for: the first given, in the
    // table's order.
    const unsigned mode = options.etat       ? enEtat
                          : options.comparer ? enComparaison
                          : options.analyser ? enAnalyse
                          : options.usure    ? enUsure
                          : options.veille   ? enVeille
                                             : enTest;
    const auto* const refusee =
        std::find_if(std::begin(tableOptions), std::end(tableOptions), [&donnees, mode](const DefinitionOption& d) {
            return donnees[static_cast<std::size_t>(d.cle)] && (d.modes & mode) == 0;
        });
    if (refusee != std::end(tableOptions) && refusee->cle == Cle::historique && mode == enTest) {
        return erreurDUsage(erreurHistoriqueSansEtat());
    }
    if (refusee != std::end(tableOptions)) {
        // The option as written: --precision is named, not the --precis it implies.
        const std::string nom = nomLong(*refusee);
        return erreurDUsage(mode == enEtat          ? erreurEtatCombine()
                            : mode == enComparaison ? erreurComparerAvec(nom)
                            : mode == enUsure       ? erreurUsureAvec(nom)
                            : mode == enVeille      ? erreurVeilleAvec(nom)
                                                    : erreurAnalyserAvec(nom));
    }
    // The figures replace their file too: never the log nor the chart.
    if (options.metriques && options.journal && memeFichier(*options.metriques, *options.journal)) {
        return erreurDUsage(erreurMetriquesSurJournal());
    }
    if (options.metriques && options.graphique && memeFichier(*options.metriques, *options.graphique)) {
        return erreurDUsage(erreurMetriquesSurGraphique());
    }
    // The figures replace their file: never the history, which only grows.
    if (options.metriques && options.historique && memeFichier(*options.metriques, *options.historique)) {
        return erreurDUsage(erreurMetriquesSurHistorique());
    }
    if (options.etat) {
        return LigneDeCommande{options, std::nullopt, {}, {}};
    }
    if (options.usure) {
        if (options.graphique && memeFichier(*options.graphique, *options.usure)) {
            return erreurDUsage(erreurGraphiqueSurHistorique());
        }
        return LigneDeCommande{options, std::nullopt, {}, {}};
    }
    // What one option needs of another, in the order a line with several
    // faults has always been answered.
    if (options.jusqua && !options.journal) {
        return erreurDUsage(erreurJusquaSansJournal());
    }
    // A rundown runs to its threshold: stopped once sure, it would extrapolate.
    if (options.jusqua && options.precision) {
        return erreurDUsage(erreurJusquaAvecPrecision());
    }
    if (options.graphique && !options.analyser && !options.journal && !options.comparer) {
        return erreurDUsage(erreurGraphiqueSansJournal());
    }
    // The chart is written over its file: never over the log it is drawn
    // from, however the two are named.
    const auto surLeJournal = [&options](const std::optional<std::string>& journal) {
        return journal && memeFichier(*options.graphique, *journal);
    };
    const auto journaux = options.comparer ? std::make_pair(std::optional<std::string>(options.comparer->first),
                                                            std::optional<std::string>(options.comparer->second))
                                           : std::make_pair(options.journal, options.analyser);
    if (options.graphique && (surLeJournal(journaux.first) || surLeJournal(journaux.second))) {
        return erreurDUsage(erreurGraphiqueSurJournal());
    }
    // A rundown asks for no duration, an analysis runs no test.
    // The drain asleep ends on a key or a signal as well as its duration.
    if (options.json && !options.delai && !options.jusqua && !options.analyser && !options.comparer &&
        !options.veille) {
        return erreurDUsage(erreurJsonSansDuree());
    }
    return LigneDeCommande{options, std::nullopt, {}, {}};
}
