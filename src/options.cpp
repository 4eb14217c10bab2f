#include "options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr int optionJson = 1000;  // long only

constexpr const char* aide =
    "Usage : autonomie [OPTION]...\n"
    "Mesure la decharge de la batterie pendant que le processeur travaille a plein\n"
    "regime, et en deduit l'autonomie de l'ordinateur en minutes.\n"
    "\n"
    "  -d, --duree N          duree du test en secondes (sinon, elle est demandee)\n"
    "  -n, --sans-attente     ne pas attendre une touche a la fin\n"
    "  -p, --precis           mesure precise sur les compteurs d'energie de la batterie :\n"
    "                         puissance, sante, cycles, autonomie mesuree\n"
    "  -c, --coeurs N         occuper N processeurs (tous : chacun), 1 par defaut\n"
    "  -j, --journal FICHIER  journal CSV des releves, environ un par seconde\n"
    "      --json             resultat en un objet JSON sur la sortie standard\n"
    "                         (demande --duree ; implique --sans-attente)\n"
    "  -h, --help             afficher cette aide et quitter\n"
    "  -V, --version          afficher la version et quitter\n"
    "\n"
    "Statuts de sortie :\n"
    "   0  le test a eu lieu\n"
    "   1  duree invalide\n"
    "   2  aucune batterie lisible, ou les batteries ont change pendant le test\n"
    "   3  le rapport n'a pas pu etre ecrit\n"
    "  64  ligne de commande incorrecte\n"
    "  71  le systeme n'a pas permis de lancer la charge\n"
    "  73  journal impossible a creer\n"
    "\n"
    "Exemple :\n"
    "  autonomie --duree 300 --precis --json > resultat.json\n";

constexpr const char* essayez = "Essayez 'autonomie --help'.\n";

LigneDeCommande arreter(int statut, std::string sortie, std::string erreur)
{
    return LigneDeCommande{{}, statut, std::move(sortie), std::move(erreur)};
}

LigneDeCommande erreurDUsage(const std::string& message)
{
    return arreter(sortieUsage, {}, message + "\n" + essayez);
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

// "-d, --duree" for the option of that code; empty when there is none.
std::string nomsDe(const option* longues, int code)
{
    for (const option* o = longues; o->name != nullptr; ++o) {
        if (o->val == code) {
            std::string noms = code < 128 ? std::string{'-', static_cast<char>(code), ',', ' '} : std::string();
            return noms + "--" + o->name;
        }
    }
    return {};
}

}  // namespace

LigneDeCommande analyserLigneDeCommande(int argc, char* argv[], int processeurs)
{
    static const option longues[] = {
        {"duree", required_argument, nullptr, 'd'},
        {"sans-attente", no_argument, nullptr, 'n'},
        {"precis", no_argument, nullptr, 'p'},
        {"coeurs", required_argument, nullptr, 'c'},
        {"journal", required_argument, nullptr, 'j'},
        {"json", no_argument, nullptr, optionJson},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;  // our own messages, in French
    optind = 0;  // from the start, also when called again
    for (;;) {
        const int code = getopt_long(argc, argv, ":d:npc:j:hV", longues, nullptr);
        if (code == -1) {
            break;
        }
        switch (code) {
            case 'd':
                options.duree = lireEntier(optarg);
                if (!options.duree || *options.duree <= 0) {
                    return arreter(1, {}, std::string(messageDureeInvalide) + "\n");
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
                    std::strcmp(optarg, "tous") == 0 ? std::optional<int>(processeurs) : lireEntier(optarg);
                if (!coeurs || *coeurs < 1 || *coeurs > processeurs) {
                    return arreter(
                        sortieUsage, {},
                        "Nombre de coeurs invalide : entre 1 et " + std::to_string(processeurs) + ", ou tous.\n");
                }
                options.coeurs = *coeurs;
                break;
            }
            case 'j':
                options.journal = optarg;
                break;
            case optionJson:
                options.json = true;
                options.sansAttente = true;
                break;
            case 'h':
                return arreter(0, aide, {});
            case 'V':
                return arreter(0, std::string("autonomie ") + AUTONOMIE_VERSION + "\n", {});
            case ':':
                return erreurDUsage("L'option " + nomsDe(longues, optopt) + " demande une valeur.");
            default:
                // getopt_long leaves optopt at 0 for an unknown long option, and
                // at the option's code for a value given to one that takes none.
                if (optopt == 0) {
                    return erreurDUsage("Option inconnue ou ambigue : " + nomEcrit(argv[optind - 1]));
                }
                if (const std::string noms = nomsDe(longues, optopt); !noms.empty()) {
                    return erreurDUsage("L'option " + noms + " ne prend pas de valeur.");
                }
                return erreurDUsage("Option inconnue : " + std::string{'-', static_cast<char>(optopt)});
        }
    }
    if (optind < argc) {
        return erreurDUsage(std::string("Argument inattendu : ") + argv[optind]);
    }
    if (options.json && !options.duree) {
        return erreurDUsage("L'option --json demande --duree : la duree ne peut pas etre demandee au clavier.");
    }
    return LigneDeCommande{options, std::nullopt, {}, {}};
}
