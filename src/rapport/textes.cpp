// The error and usage messages, in French, ASCII; each command's report is in its own file of rapport/.
#include "rapport/textes.h"

#include <cerrno>
#include <cstring>

#include "rapport/essai.h"
#include "rapport/precis.h"
#include "rapport/unites.h"

namespace {

// Appended to each command-line error below, after that error's own newline, so those texts end in
// a newline. The message* texts end with none.
constexpr const char* essayez = "Essayez 'autonomie --help'.\n";

// Each exit status, as the help lists it; JSON gives its number.
struct LibelleStatut {
    Statut statut;
    const char* libelle;
};

// There is one row for each of the nine Statut values, in the order the help prints them. A status
// left out here would be missing from the help's list.
constexpr LibelleStatut libellesStatut[] = {
    {Statut::reussi, "le test a eu lieu"},
    {Statut::dureeInvalide, "duree invalide"},
    {Statut::batterieIllisible, "aucune batterie lisible, ou les batteries ont change pendant le test"},
    {Statut::ecriture, "le rapport n'a pas pu etre ecrit"},
    {Statut::usage, "ligne de commande incorrecte"},
    {Statut::donnees, "le fichier a analyser n'est pas un journal lisible"},
    {Statut::entreeAbsente, "le fichier a analyser est introuvable ou illisible"},
    {Statut::systeme, "le systeme n'a pas permis de lancer la charge"},
    {Statut::fichier, "journal, graphique ou metriques impossible a creer"},
};

std::string lignesStatuts()
{
    std::string lignes;
    for (const LibelleStatut& l : libellesStatut) {
        // The %4d right-aligns the number in four characters, so the labels line up: 0 gives "   0
        // le test a eu lieu" and 64 gives "  64  ligne de commande incorrecte".
        lignes += formater("%4d  %s\n", enEntier(l.statut), l.libelle);
    }
    return lignes;
}

// Why a file written whole (the chart, the figures) could not replace what
// is at its path: a directory or a device is said as such, not as the
// errno's "File exists".
std::string raisonRemplacement(int erreur)
{
    // Any other errno gets strerror's system wording.
    switch (erreur) {
        case EISDIR:
            return "c'est un dossier, pas un fichier.";
        case EEXIST:
            return "ce n'est pas un fichier ordinaire.";
        default:
            return std::strerror(erreur);
    }
}

}  // namespace

// Like the other message* texts, this one has no trailing newline and no pointer to --help, unlike
// the erreur* texts that end with essayez.
std::string messageSansBatterie()
{
    return "Aucune batterie detectee : impossible d'estimer l'autonomie.";
}

std::string messageBatterieIllisible()
{
    return "Batterie illisible pendant le test : impossible d'estimer l'autonomie.";
}

std::string messageBatteriesChangees()
{
    return "Les batteries ont change pendant le test : impossible d'estimer l'autonomie.";
}

std::string messageSecteur()
{
    return "Attention : l'ordinateur est branche sur le secteur ; debranchez-le pour une mesure fiable.";
}

std::string messageDureeInvalide()
{
    return "Duree invalide : entrez un nombre entier de secondes superieur a 0.";
}

std::string messageOccupation(long pourcentage)
{
    // The value is printed as given, with no clamping: 37 gives "... occupe que pendant 37 % du
    // test ...".
    return "Attention : le processeur n'a ete occupe que pendant " + std::to_string(pourcentage) +
           " % du test ; l'estimation est faussee.";
}

std::string messageChargeImpossible(const std::string& raison)
{
    // raison sits between the colon and a final period, so a raison that ends in a period shows
    // two.
    return "Impossible de lancer la charge : " + raison + ".";
}

std::string messageErreurRapport(int erreur)
{
    // The reason comes from strerror, in the C library's wording rather than this file's French.
    return std::string("Erreur d'ecriture du rapport : ") + std::strerror(erreur);
}

std::string messageJournalImpossible(const std::string& chemin, int erreur)
{
    return "Impossible d'ecrire le journal " + chemin + " : " + std::strerror(erreur);
}

std::string messageErreurJournal(const std::string& chemin, int erreur)
{
    return "Erreur d'ecriture du journal " + chemin + " : " + std::strerror(erreur);
}

std::string ligneAide(char courte, const std::string& longue, const std::string& aide)
{
    // The help in a column, its further lines under its first.
    constexpr std::size_t colonne = 25;
    // A short name takes "  -x, " (six characters), and without one six spaces stand in its place,
    // so long names line up. For example, 'd' and "--duree SECONDES" give "  -d, --duree
    // SECONDES", which is 22 characters.
    std::string noms = (courte != 0 ? std::string("  -") + courte + ", " : std::string(6, ' ')) + longue;
    // Padding to column 25 adds three spaces in the example above. A name that already reaches 25
    // characters gets a single space instead, which pushes its help text out of the column.
    std::string texte = noms + std::string(noms.size() < colonne ? colonne - noms.size() : 1, ' ');
    for (const char c : aide) {
        texte += c;
        if (c == '\n') {
            // Each newline in aide is followed by 25 spaces, so its further lines start under the
            // first.
            texte += std::string(colonne, ' ');
        }
    }
    return texte + "\n";
}

std::string texteAide(const std::string& lignesOptions)
{
    // The adjacent literals join before the first +, so that + adds a std::string to a literal. No
    // wrapping is needed here, unlike the texts that end with essayez.
    return "Usage : autonomie [OPTION]...\n"
           "Mesure la decharge de la batterie pendant que le processeur travaille a plein\n"
           "regime, et en deduit l'autonomie de l'ordinateur en minutes.\n"
           "\n" +
           lignesOptions +
           "\n"
           "Statuts de sortie :\n" +
           lignesStatuts() +
           "\n"
           "Exemple :\n"
           "  autonomie --duree 300 --precis --json > resultat.json\n";
}

std::string erreurOptionInconnueOuAmbigue(const std::string& nom)
{
    return "Option inconnue ou ambigue : " + nom + "\n" + essayez;
}

std::string erreurOptionInconnue(char option)
{
    return std::string("Option inconnue : -") + option + "\n" + essayez;
}

std::string erreurDemandeUneValeur(const std::string& noms)
{
    return "L'option " + noms + " demande une valeur.\n" + essayez;
}

std::string erreurSansValeur(const std::string& noms)
{
    return "L'option " + noms + " ne prend pas de valeur.\n" + essayez;
}

std::string erreurArgumentInattendu(const std::string& argument)
{
    return "Argument inattendu : " + argument + "\n" + essayez;
}

std::string erreurJsonSansDuree()
{
    // The literal is wrapped in std::string because a literal plus essayez would add two char
    // pointers, which does not compile.
    return std::string("L'option --json demande --duree : la duree ne peut pas etre demandee au clavier.\n") + essayez;
}

std::string erreurEtatCombine()
{
    return std::string("L'option --etat ne se combine qu'avec --json, --metriques et --historique.\n") + essayez;
}

std::string erreurPrecision()
{
    // This one ends in a newline but, unlike most erreur* texts, has no pointer to --help.
    return "Precision invalide : entrez un pourcentage entre 0,1 et 50.\n";
}

std::string erreurCoeurs(int processeurs)
{
    return "Nombre de coeurs invalide : entre 0 et " + std::to_string(processeurs) + ", ou tous.\n";
}

std::string erreurJusqua()
{
    return std::string("Seuil invalide pour --jusqua : un pourcentage entier de 0 a 99.\n") + essayez;
}

std::string messageSeuilDejaAtteint(int pourcentage, int seuil)
{
    // %% prints a percent sign: 15 and 20 give "La batterie est a 15 % : le seuil de 20 % de
    // --jusqua est deja atteint, rien a mesurer."
    return formater("La batterie est a %d %% : le seuil de %d %% de --jusqua est deja atteint, rien a mesurer.",
                    pourcentage, seuil);
}

std::string erreurJusquaAvecPrecision()
{
    return std::string(
               "L'option --jusqua mesure la decharge jusqu'a son seuil : elle ne se combine pas avec "
               "--precision, qui l'arreterait avant.\n") +
           essayez;
}

std::string erreurJusquaSansJournal()
{
    return std::string(
               "L'option --jusqua demande --journal : le journal est le seul releve d'une decharge jusqu'au bout.\n") +
           essayez;
}

std::string messageJournalIllisible(const std::string& chemin, int erreur)
{
    // Only a directory gets its own wording here. EEXIST is not singled out as it is for files
    // being written.
    if (erreur == EISDIR) {
        return "Impossible de lire le journal " + chemin + " : c'est un dossier, pas un fichier.";
    }
    return "Impossible de lire le journal " + chemin + " : " + std::strerror(erreur);
}

std::string messageDefautJournal(const std::string& chemin, DefautJournal defaut, std::size_t ligne)
{
    // The switch has no default case, so a compiler's switch warning flags any DefautJournal value
    // left out. sansReleve and aucun both reach the final message.
    switch (defaut) {
        case DefautJournal::vide:
            return chemin + " n'est pas un journal d'autonomie : le fichier est vide.";
        case DefautJournal::pasUnJournal:
            return chemin + " n'est pas un journal d'autonomie : sa ligne 1 n'en est pas l'en-tete.";
        case DefautJournal::ligneIllisible:
            return "Journal " + chemin + " : la ligne " + std::to_string(ligne) + " est illisible.";
        case DefautJournal::tempsQuiRecule:
            return "Journal " + chemin + " : la ligne " + std::to_string(ligne) +
                   " remonte le temps (son t_s precede celui de la ligne d'avant).";
        case DefautJournal::tropDeReleves:
            // The limit is printed from maxRelevesJournal itself, so the text follows the constant
            // if it changes.
            return "Journal " + chemin + " : plus de " + std::to_string(maxRelevesJournal) +
                   " releves (un mois a un releve par seconde) a la ligne " + std::to_string(ligne) +
                   " : ce n'est pas le journal d'un test.";
        case DefautJournal::sansReleve:
        case DefautJournal::aucun:
            break;
    }
    return "Le journal " + chemin + " ne contient aucun releve.";
}

std::string messageGraphiqueImpossible(const std::string& chemin, int erreur)
{
    // Goes through raisonRemplacement, so a directory or a non-regular file at the path is named
    // as such rather than as "File exists".
    return "Impossible d'ecrire le graphique " + chemin + " : " + raisonRemplacement(erreur);
}

std::string messageMemoireJournal(const std::string& chemin)
{
    return "Memoire insuffisante pour analyser le journal " + chemin + ".";
}

std::string erreurAnalyserAvec(const std::string& option)
{
    return "L'option --analyser ne lance pas de test : elle ne se combine pas avec " + option + ".\n" + essayez;
}

std::string erreurGraphiqueSansJournal()
{
    return std::string("L'option --graphique demande --analyser ou --journal.\n") + essayez;
}

std::string erreurGraphiqueSurJournal()
{
    return std::string("L'option --graphique remplacerait le journal : choisissez un autre fichier.\n") + essayez;
}

std::string erreurMetriquesSurJournal()
{
    return std::string("L'option --metriques remplacerait le journal : choisissez un autre fichier.\n") + essayez;
}

std::string erreurMetriquesSurGraphique()
{
    return std::string("L'option --metriques remplacerait le graphique : choisissez un autre fichier.\n") + essayez;
}

std::string messageMetriquesImpossible(const std::string& chemin, int erreur)
{
    return "Impossible d'ecrire les metriques " + chemin + " : " + raisonRemplacement(erreur);
}

std::string messageComparaisonImpossible(RefusComparaison refus, const std::string& cheminA, const AnalyseJournal& a,
                                         const std::string& cheminB, const AnalyseJournal& b)
{
    // Each refusal names only the journal at fault, with raisonRefus applied to that side's own
    // mesure. The paths pass through propre before they are shown.
    switch (refus) {
        case RefusComparaison::mesureA:
            return "Comparaison impossible : pas de puissance moyenne dans " + propre(cheminA) + " (" +
                   raisonRefus(a.mesure) + ").";
        case RefusComparaison::mesureB:
            return "Comparaison impossible : pas de puissance moyenne dans " + propre(cheminB) + " (" +
                   raisonRefus(b.mesure) + ").";
        case RefusComparaison::unites:
            return "Comparaison impossible : " + propre(cheminA) + " et " + propre(cheminB) +
                   " ne mesurent pas la meme grandeur (l'un en watts, l'autre en amperes, sans tension).";
        case RefusComparaison::aucun:
            break;
    }
    // RefusComparaison::aucun has no message and yields an empty string.
    return "";
}

std::string messageComparaisonMemeFichier(const std::string& cheminA, const std::string& cheminB)
{
    // Identical strings read "A deux fois". Two different strings read "A et B, un seul fichier",
    // saying that two spellings reached the same file.
    const std::string noms = cheminA == cheminB ? propre(cheminA) + " deux fois"
                                                : propre(cheminA) + " et " + propre(cheminB) + ", un seul fichier";
    return "Comparaison impossible : " + noms + " ; comparez les journaux de deux tests differents.";
}

std::string erreurComparerAvec(const std::string& option)
{
    return "L'option --comparer compare deux journaux deja ecrits : elle ne se combine pas avec " + option + ".\n" +
           essayez;
}

std::string erreurComparerSansB()
{
    return std::string("L'option --comparer demande deux journaux : --comparer A.csv B.csv\n") + essayez;
}

std::string erreurHistoriqueSansEtat()
{
    return std::string("L'option --historique demande --etat : c'est --etat qui lit les batteries.\n") + essayez;
}

std::string erreurUsureAvec(const std::string& option)
{
    return "L'option --usure lit un historique deja ecrit : elle ne se combine pas avec " + option + ".\n" + essayez;
}

std::string erreurVeilleAvec(const std::string& option)
{
    return "L'option --veille mesure sans charge ni test : elle ne se combine pas avec " + option + ".\n" + essayez;
}

std::string messageEntreeTerminee()
{
    return "Entree standard fermee : la mesure continue jusqu'a Ctrl+C ou SIGTERM.";
}

std::string erreurMetriquesSurHistorique()
{
    return std::string("L'option --metriques remplacerait l'historique : choisissez un autre fichier.\n") + essayez;
}

std::string erreurGraphiqueSurHistorique()
{
    return std::string("L'option --graphique remplacerait l'historique : choisissez un autre fichier.\n") + essayez;
}

std::string messageHistoriqueImpossible(const std::string& chemin, int erreur)
{
    // EILSEQ is taken to mean an existing file whose first line is not a history header, and the
    // text states that nothing was written to it. EISDIR and EEXIST are worded as in
    // raisonRemplacement.
    switch (erreur) {
        case EISDIR:
            return "Impossible d'ecrire l'historique " + chemin + " : c'est un dossier, pas un fichier.";
        case EEXIST:
            return "Impossible d'ecrire l'historique " + chemin + " : ce n'est pas un fichier ordinaire.";
        case EILSEQ:
            return chemin +
                   " n'est pas un historique d'autonomie : sa ligne 1 n'en est pas l'en-tete ; rien n'y a "
                   "ete ecrit.";
        default:
            return "Impossible d'ecrire l'historique " + chemin + " : " + std::strerror(erreur);
    }
}

std::string messageHistoriqueIllisible(const std::string& chemin, int erreur)
{
    if (erreur == EISDIR) {
        return "Impossible de lire l'historique " + chemin + " : c'est un dossier, pas un fichier.";
    }
    return "Impossible de lire l'historique " + chemin + " : " + std::strerror(erreur);
}

std::string messageDefautHistorique(const std::string& chemin, DefautHistorique defaut, std::size_t ligne)
{
    // aucun has no text of its own, so it gets the "no measure" message, like an empty history.
    switch (defaut) {
        case DefautHistorique::vide:
            return chemin + " n'est pas un historique d'autonomie : le fichier est vide.";
        case DefautHistorique::pasUnHistorique:
            return chemin + " n'est pas un historique d'autonomie : sa ligne 1 n'en est pas l'en-tete.";
        case DefautHistorique::ligneIllisible:
            return "Historique " + chemin + " : la ligne " + std::to_string(ligne) + " est illisible.";
        case DefautHistorique::tropDeMesures:
            return "Historique " + chemin + " : plus de " + std::to_string(maxMesuresHistorique) +
                   " mesures a la ligne " + std::to_string(ligne) + " : ce n'est pas un historique d'autonomie.";
        case DefautHistorique::aucun:
            break;
    }
    return "L'historique " + chemin + " ne contient aucune mesure.";
}

std::string messageMemoireHistorique(const std::string& chemin)
{
    return "Memoire insuffisante pour lire l'historique " + chemin + ".";
}
