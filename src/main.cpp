#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "charge.h"
#include "console.h"
#include "essai.h"
#include "mesure.h"
#include "options.h"
#include "precis.h"
#include "rapport.h"

namespace {

// Exit statuses, listed in the README.
constexpr int sortieDureeInvalide = 1;
constexpr int sortieBatterieIllisible = 2;
constexpr int sortieEcriture = 3;
constexpr int sortieSysteme = 71;  // sysexits' "system error"

constexpr const char* sansBatterie = "Aucune batterie detectee : impossible d'estimer l'autonomie.";
constexpr const char* batterieIllisible = "Batterie illisible pendant le test : impossible d'estimer l'autonomie.";
constexpr const char* batteriesChangees =
    "Les batteries ont change pendant le test : impossible d'estimer l'autonomie.";

// Below this share of the duration on each loaded core, the load did not
// keep the processor busy (the program was stopped, or the machine busy).
constexpr double occupationMinimale = 0.9;

// In JSON mode standard output holds the JSON alone: the report's lines go
// nowhere.
bool rapportEnTexte = true;
// The first error met writing to standard output (an errno), 0 while none.
int erreurDeSortie = 0;
bool erreurDeSortieSignalee = false;

void noterErreurDeSortie()
{
    if (erreurDeSortie == 0 && std::ferror(stdout) != 0) {
        erreurDeSortie = errno != 0 ? errno : EIO;
    }
}

// A line of the report; the stream's error is noted as soon as a write fails,
// while errno still tells why. printf's own variadic form, so that the
// compiler checks every format against its arguments.
void ecrire(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ecrire(const char* format, ...)  // NOLINT(cert-dcl50-cpp)
{
    if (!rapportEnTexte) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    noterErreurDeSortie();
}

void viderSortie()
{
    errno = 0;
    if (std::fflush(stdout) != 0) {
        noterErreurDeSortie();
    }
}

void signaler(const char* message)
{
    viderSortie();  // keeps the report and the message in order
    std::fprintf(stderr, "%s\n", message);
}

std::time_t afficherHeure()
{
    const std::time_t rawtime = std::time(nullptr);
    const char* texte = std::ctime(&rawtime);
    ecrire("%s", texte != nullptr ? texte : "?\n");
    return rawtime;
}

Resultat echec(Resultat resultat, const char* message, int statut)
{
    signaler(message);
    resultat.erreur = message;
    resultat.statut = statut;
    return resultat;
}

// The duration given on the command line, or asked at the prompt.
std::optional<int> obtenirDuree(const Options& options)
{
    if (options.duree) {
        return options.duree;
    }
    ecrire("Entree la duree du test en seconde (minimum 120s recommandees)\n");
    ecrire(
        "Notez que la pr\xE9"
        "cision du test depend de la celle-ci.\n");
    viderSortie();
    return lireDuree(stdin);
}

// What runs beside the load, once a second: the log's lines and the
// progress line.
struct Suivi {
    std::FILE* journal = nullptr;
    int erreurJournal = 0;  // errno of the first failed write
    bool progression = false;
    bool precis = false;
    int delai = 0;
    std::vector<Releve> releves;  // for the power shown on the progress line
    std::size_t largeur = 0;      // of the progress line drawn last
};

void suivre(Suivi& suivi, double ecoule, const Releve* releve)
{
    if (suivi.journal != nullptr && releve != nullptr) {
        errno = 0;
        if ((std::fputs(ligneJournal(*releve).c_str(), suivi.journal) < 0 || std::fflush(suivi.journal) != 0) &&
            suivi.erreurJournal == 0) {
            suivi.erreurJournal = errno != 0 ? errno : EIO;
        }
    }
    if (!suivi.progression) {
        return;
    }
    std::string ligne = "Test en cours : " + std::to_string(static_cast<long long>(ecoule)) + " s sur " +
                        std::to_string(suivi.delai) + " s";
    if (suivi.precis && releve != nullptr) {
        suivi.releves.push_back(*releve);
        const MesurePrecise mesure = evaluerMesure(suivi.releves);
        if (mesure.resultat) {
            const std::string bloc = formaterMesure(mesure);
            // The power as the block's first line words it.
            const auto soit = bloc.find("soit ");
            const auto fin = bloc.find(" en moyenne");
            if (soit != std::string::npos && fin != std::string::npos) {
                ligne += " ; " + bloc.substr(soit + 5, fin - soit - 5);
            }
        }
    }
    const std::size_t largeur = ligne.size();
    ligne.resize(std::max(largeur, suivi.largeur), ' ');  // covers a longer line drawn before
    std::fprintf(stderr, "\r%s", ligne.c_str());
    std::fflush(stderr);
    noterProgression(ligne.size());
    suivi.largeur = largeur;
}

// The load, with what runs beside it; returns what it measured.
BilanCharge charger(const Options& options, int delai, std::FILE* journal, Suivi& suivi)
{
    suivi.journal = journal;
    suivi.progression = erreurSurTerminal() && !options.json;
    suivi.precis = options.precis;
    suivi.delai = delai;
    Observateur observer;
    if (suivi.journal != nullptr || suivi.progression) {
        observer = [&suivi](double ecoule, const Releve* releve) { suivre(suivi, ecoule, releve); };
    }
    BilanCharge bilan = executerCharge(delai, options.coeurs, options.precis || journal != nullptr, observer);
    effacerProgression();
    const double attendu = static_cast<double>(delai) * options.coeurs;
    if (attendu > 0 && bilan.tempsProcesseur < occupationMinimale * attendu) {
        const std::string message = "Attention : le processeur n'a ete occupe que pendant " +
                                    std::to_string(std::lround(100.0 * bilan.tempsProcesseur / attendu)) +
                                    " % du test ; l'estimation est faussee.";
        signaler(message.c_str());
    }
    return bilan;
}

// One test, from the first sample to the estimate.
Resultat mesurer(const Options& options, std::FILE* journal, Suivi& suivi)
{
    Resultat resultat;
    resultat.coeurs = options.coeurs;
    const int pourcentageBatterie = obtenirPourcentage();
    if (pourcentageBatterie == pourcentageInconnu) {
        // A desktop, a container or a failed call: there is nothing to measure.
        return echec(resultat, sansBatterie, sortieBatterieIllisible);
    }
    resultat.pourcentageDepart = pourcentageBatterie;
    resultat.secteur = estSurSecteur();
    if (resultat.secteur) {
        signaler("Attention : l'ordinateur est branche sur le secteur ; debranchez-le pour une mesure fiable.");
    }

    const auto duree = obtenirDuree(options);
    if (!duree) {
        return echec(resultat, messageDureeInvalide, sortieDureeInvalide);
    }
    const int delai = *duree;
    resultat.duree = delai;
    ecrire("Execution du test pour une duree de %d seconde\n", delai);

    const int pourcentageAvant = obtenirPourcentage();
    if (pourcentageAvant == pourcentageInconnu) {
        return echec(resultat, batterieIllisible, sortieBatterieIllisible);
    }
    resultat.pourcentageAvant = pourcentageAvant;
    // Gauges recalibrate during a test; only the batteries themselves are compared.
    const std::string batteries = identifierBatteries();
    ecrire("Pourcentage de la batterie avant le debut du test : %d %%\n", pourcentageBatterie);
    ecrire("Le test va s'executer pendant %d secondes\n", delai);
    resultat.debut = afficherHeure();
    viderSortie();

    BilanCharge bilan;
    try {
        bilan = charger(options, delai, journal, suivi);
    } catch (const std::system_error& erreur) {
        const std::string message = "Impossible de lancer la charge : " + erreur.code().message() + ".";
        return echec(resultat, message.c_str(), sortieSysteme);
    }
    resultat.tempsProcesseur = bilan.tempsProcesseur;

    const int pourcentageApres = obtenirPourcentage();
    if (pourcentageApres == pourcentageInconnu) {
        return echec(resultat, batterieIllisible, sortieBatterieIllisible);
    }
    if (identifierBatteries() != batteries) {
        // Two different sets of batteries: their percents cannot be compared.
        return echec(resultat, batteriesChangees, sortieBatterieIllisible);
    }
    resultat.pourcentageApres = pourcentageApres;
    const int pourcentagePerdu = pourcentageAvant - pourcentageApres;
    resultat.pourcentagePerdu = pourcentagePerdu;
    ecrire("La batterie a perdu %d %%en l'espace de %d secondes ;\n", pourcentagePerdu, delai);
    resultat.fin = afficherHeure();

    const auto dureeBatterieEstimee = calculerEstimation(pourcentagePerdu + 1, delai);
    resultat.estimation = dureeBatterieEstimee;
    if (dureeBatterieEstimee) {
        ecrire("DUREE DE LA BATTERIE EN UTILISATION NORMALE : ENVIRON %" PRId64 " minutes", *dureeBatterieEstimee);
    } else {
        ecrire(
            "DUREE DE LA BATTERIE EN UTILISATION NORMALE : INCONNUE "
            "(la batterie s'est chargee pendant le test)");
    }
    if (options.precis) {
        resultat.precis = evaluerMesure(bilan.releves);
        ecrire("\n%s", formaterMesure(*resultat.precis).c_str());
    } else if (options.sansAttente) {
        ecrire("\n");
    }
    return resultat;
}

// A report that did not reach standard output is a failure: the message
// says why, the status tells it even when the error stream is gone too.
int verifierRapport(int statut)
{
    viderSortie();
    if (erreurDeSortie == 0) {
        return statut;
    }
    if (!erreurDeSortieSignalee) {
        std::fprintf(stderr, "Erreur d'ecriture du rapport : %s\n", std::strerror(erreurDeSortie));
        erreurDeSortieSignalee = true;
    }
    return statut == 0 ? sortieEcriture : statut;
}

int terminer(int statut, bool attendre)
{
    statut = verifierRapport(statut);
    if (attendre) {
        attendreTouche();
        statut = verifierRapport(statut);
    }
    return statut;
}

std::FILE* ouvrirJournal(const std::string& chemin)
{
    std::FILE* journal = std::fopen(chemin.c_str(), "w");
    if (journal == nullptr) {
        std::fprintf(stderr, "Impossible d'ecrire le journal %s : %s\n", chemin.c_str(), std::strerror(errno));
        return nullptr;
    }
    std::fputs(enteteJournal().c_str(), journal);
    std::fflush(journal);
    return journal;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (occuperFluxFermes()) {
        erreurDeSortie = EBADF;
    }
    const LigneDeCommande ligne = analyserLigneDeCommande(argc, argv, processeursEnLigne());
    if (ligne.statut) {
        // No test has begun: nothing to wait for.
        std::fputs(ligne.sortie.c_str(), stdout);
        noterErreurDeSortie();
        std::fputs(ligne.erreur.c_str(), stderr);
        return terminer(*ligne.statut, false);
    }
    const Options& options = ligne.options;
    rapportEnTexte = !options.json;

    std::FILE* journal = nullptr;
    if (options.journal) {
        journal = ouvrirJournal(*options.journal);
        if (journal == nullptr) {
            return sortieFichier;
        }
    }
    Suivi suivi;
    Resultat resultat = mesurer(options, journal, suivi);
    if (journal != nullptr) {
        if (std::fclose(journal) != 0 && suivi.erreurJournal == 0) {
            suivi.erreurJournal = errno;
        }
        if (suivi.erreurJournal != 0) {
            std::fprintf(stderr, "Erreur d'ecriture du journal %s : %s\n", options.journal->c_str(),
                         std::strerror(suivi.erreurJournal));
            if (resultat.statut == 0) {
                resultat.statut = sortieFichier;
            }
        }
    }
    if (options.json) {
        std::fputs(resultatJson(resultat).c_str(), stdout);
        noterErreurDeSortie();
    }
    if (!options.duree && resultat.statut != sortieBatterieIllisible) {
        // The rest of the duration's line must not answer the wait.
        ignorerFinDeLigne(stdin);
    }
    return terminer(resultat.statut, !options.sansAttente);
}
