#include "deroulement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "batterie.h"
#include "charge.h"
#include "duree.h"
#include "estimation.h"
#include "journal.h"
#include "precis.h"
#include "terminal.h"
#include "textes.h"

namespace {

// Below this share of the duration on each loaded core, the load did not
// keep the processor busy (the program was stopped, or the machine busy).
constexpr double occupationMinimale = 0.9;

std::time_t afficherHeure(Sortie& sortie)
{
    const std::time_t rawtime = std::time(nullptr);
    const char* texte = std::ctime(&rawtime);
    ecrire(sortie, texte != nullptr ? texte : "?\n");
    return rawtime;
}

Resultat echec(Sortie& sortie, Resultat resultat, const std::string& message, Statut statut)
{
    signaler(sortie, message);
    resultat.erreur = message;
    resultat.statut = statut;
    return resultat;
}

// What runs beside the load, once a second: the log's lines, the progress
// line, and the check of the precise measurement that may end the test.
struct Suivi {
    Journal* journal = nullptr;
    bool progression = false;
    bool precis = false;
    std::optional<double> precision;  // %
    int delai = 0;
    std::size_t largeur = 0;  // of the progress line drawn last
};

void afficherProgression(Suivi& suivi, double ecoule, const std::optional<ResultatPrecis>& mesure)
{
    std::string ligne = ligneProgression(ecoule, suivi.delai, mesure);
    const std::size_t largeur = ligne.size();
    ligne.resize(std::max(largeur, suivi.largeur), ' ');  // covers a longer line drawn before
    std::fprintf(stderr, "\r%s", ligne.c_str());
    std::fflush(stderr);
    noterProgression(ligne.size());
    suivi.largeur = largeur;
}

// True when the load may end: the precise measurement is as sure as asked.
bool suivre(Suivi& suivi, double ecoule, const std::vector<Releve>& releves)
{
    if (suivi.journal != nullptr && !releves.empty()) {
        ecrireJournal(*suivi.journal, releves.back());
    }
    std::optional<MesurePrecise> mesure;
    if (suivi.precis && (suivi.progression || suivi.precision) && !releves.empty()) {
        mesure = evaluerMesure(releves);
    }
    if (suivi.progression) {
        afficherProgression(suivi, ecoule, mesure ? mesure->resultat : std::nullopt);
    }
    return suivi.precision && mesure && precisionAtteinte(*mesure, ecoule, *suivi.precision);
}

// The load, with what runs beside it; returns what it measured.
BilanCharge charger(const Options& options, int delai, Journal* journal, Sortie& sortie)
{
    Suivi suivi;
    suivi.journal = journal;
    suivi.progression = erreurSurTerminal() && !options.json;
    suivi.precis = options.precis;
    suivi.precision = options.precision;
    suivi.delai = delai;
    Observateur observer;
    if (suivi.journal != nullptr || suivi.progression || suivi.precision) {
        observer = [&suivi](double ecoule, const std::vector<Releve>& releves) {
            return suivre(suivi, ecoule, releves);
        };
    }
    BilanCharge bilan = executerCharge(delai, options.coeurs, options.precis || journal != nullptr, observer);
    effacerProgression();
    const double duree = bilan.arreteTot ? bilan.duree : static_cast<double>(delai);
    const double tempsAttendu = duree * options.coeurs;
    if (tempsAttendu > 0 && bilan.tempsProcesseur < occupationMinimale * tempsAttendu) {
        signaler(sortie, messageOccupation(std::lround(100.0 * bilan.tempsProcesseur / tempsAttendu)));
    }
    return bilan;
}

// One test, from the first sample to the estimate.
Resultat mesurer(const Options& options, Journal* journal, Sortie& sortie, bool& dureeTapee)
{
    Resultat resultat;
    resultat.coeurs = options.coeurs;
    const Jauge depart = lireJauge();
    if (!depart.pourcentage) {
        // A desktop, a container or a failed call: there is nothing to measure.
        return echec(sortie, resultat, messageSansBatterie(), Statut::batterieIllisible);
    }
    const int pourcentageBatterie = *depart.pourcentage;
    resultat.pourcentageDepart = pourcentageBatterie;
    resultat.secteur = depart.surSecteur;
    if (resultat.secteur) {
        signaler(sortie, messageSecteur());
    }

    std::optional<int> duree = options.delai;
    if (!duree) {
        ecrire(sortie, inviteDuree());
        viderSortie(sortie);
        dureeTapee = true;
        duree = lireDuree(stdin);
    }
    if (!duree) {
        return echec(sortie, resultat, messageDureeInvalide(), Statut::dureeInvalide);
    }
    const int delai = *duree;
    resultat.delai = delai;
    ecrire(sortie, ligneExecution(delai));

    const auto pourcentageAvant = lireJauge().pourcentage;
    if (!pourcentageAvant) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    resultat.pourcentageAvant = *pourcentageAvant;
    // Gauges recalibrate during a test; only the batteries themselves are compared.
    const std::string batteries = identifierBatteries();
    ecrire(sortie, ligneAvant(pourcentageBatterie));
    ecrire(sortie, lignePendant(delai));
    resultat.debut = afficherHeure(sortie);
    viderSortie(sortie);

    BilanCharge bilan;
    try {
        bilan = charger(options, delai, journal, sortie);
    } catch (const std::system_error& erreur) {
        return echec(sortie, resultat, messageChargeImpossible(erreur.code().message()), Statut::systeme);
    }
    resultat.tempsProcesseur = bilan.tempsProcesseur;
    // Stopped once sure enough: the report counts the seconds actually run.
    int delaiReel = delai;
    if (options.precision) {
        if (bilan.arreteTot) {
            delaiReel = static_cast<int>(std::lround(bilan.duree));
            ecrire(sortie, lignePrecisionAtteinte(delaiReel));
        }
        resultat.delaiReel = delaiReel;
    }

    const auto pourcentageApres = lireJauge().pourcentage;
    if (!pourcentageApres) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    if (identifierBatteries() != batteries) {
        // Two different sets of batteries: their percents cannot be compared.
        return echec(sortie, resultat, messageBatteriesChangees(), Statut::batterieIllisible);
    }
    resultat.pourcentageApres = *pourcentageApres;
    const int pourcentagePerdu = *pourcentageAvant - *pourcentageApres;
    resultat.pourcentagePerdu = pourcentagePerdu;
    ecrire(sortie, lignePerte(pourcentagePerdu, delaiReel));
    resultat.fin = afficherHeure(sortie);

    resultat.estimation = calculerEstimation(pourcentagePerdu + 1, delaiReel);
    ecrire(sortie, ligneEstimation(resultat.estimation));
    if (options.precis) {
        resultat.precis = evaluerMesure(bilan.releves);
        ecrire(sortie, "\n");
        ecrire(sortie, formaterMesure(*resultat.precis));
    } else if (options.sansAttente) {
        ecrire(sortie, "\n");
    }
    return resultat;
}

}  // namespace

Deroulement deroulerTest(const Options& options, Sortie& sortie)
{
    Deroulement deroulement;
    Journal journal;
    if (options.journal) {
        if (const int erreur = ouvrirJournal(journal, *options.journal); erreur != 0) {
            std::fprintf(stderr, "%s\n", messageJournalImpossible(*options.journal, erreur).c_str());
            deroulement.resultat.statut = Statut::fichier;
            deroulement.abandonne = true;
            return deroulement;
        }
    }
    deroulement.resultat =
        mesurer(options, journal.fichier != nullptr ? &journal : nullptr, sortie, deroulement.dureeTapee);
    if (journal.fichier != nullptr) {
        if (const int erreur = fermerJournal(journal); erreur != 0) {
            std::fprintf(stderr, "%s\n", messageErreurJournal(*options.journal, erreur).c_str());
            if (deroulement.resultat.statut == Statut::reussi) {
                deroulement.resultat.statut = Statut::fichier;
            }
        }
    }
    return deroulement;
}
