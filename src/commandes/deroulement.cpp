#include "commandes/deroulement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "batterie/batteries.h"
#include "charge/charge.h"
#include "commandes/duree.h"
#include "commandes/examen.h"
#include "mesure/estimation.h"
#include "mesure/journal.h"
#include "mesure/precis.h"
#include "plateforme/terminal.h"
#include "rapport/essai.h"
#include "rapport/jusqua.h"
#include "rapport/precis.h"
#include "rapport/textes.h"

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

// A rundown without --duree: no time limit. The load's clock compares
// seconds in doubles, where this many seconds (68 years) fit exactly.
constexpr int sansLimite = std::numeric_limits<int>::max();

// What ended a rundown (--jusqua) before its time, as its observer saw it.
enum class ArretDecharge { aucun, seuil, secteur, illisible, changees };

// What runs beside the load, once a second: the log's lines, the progress
// line, and the watches that may end the test early: a rundown's, and the
// precise measurement's when it is as sure as asked.
struct Suivi {
    Journal* journal = nullptr;
    bool progression = false;
    bool precis = false;
    std::optional<double> precision;  // %
    int delai = 0;
    std::size_t largeur = 0;  // of the progress line drawn last
    // --jusqua: its threshold, whether --duree bounds it, the batteries at the start, and what ended it.
    std::optional<int> jusqua;
    bool delaiDonne = false;
    std::string batteries;
    ArretDecharge arret = ArretDecharge::aucun;
};

// The word a rundown's log gives the reason it ended.
const char* motDArret(ArretDecharge arret)
{
    switch (arret) {
        case ArretDecharge::seuil:
            return "seuil";
        case ArretDecharge::secteur:
            return "secteur";
        case ArretDecharge::illisible:
            return "illisible";
        case ArretDecharge::changees:
            return "changees";
        case ArretDecharge::aucun:
            break;
    }
    return "";
}

// A rundown ends at its threshold, and at once on a reading that makes it
// meaningless: no battery, a charger, other batteries.
ArretDecharge arretDeDecharge(const Suivi& suivi, const Releve& releve)
{
    if (!releve.pourcentage) {
        return ArretDecharge::illisible;
    }
    if (releve.surSecteur) {
        return ArretDecharge::secteur;
    }
    if (releve.batteries != suivi.batteries) {
        // QUIRK: a battery can be added, taken out or swapped during a rundown
        // The same reading: a battery taken out is one that cannot be read
        // (caught above, no percent), not another one.
        return ArretDecharge::changees;
    }
    return *releve.pourcentage <= *suivi.jusqua ? ArretDecharge::seuil : ArretDecharge::aucun;
}

void dessinerProgression(Suivi& suivi, double ecoule, const std::vector<Releve>& releves,
                         const std::optional<MesurePrecise>& mesure)
{
    std::string ligne =
        suivi.jusqua
            ? ligneProgressionJusqua(ecoule, suivi.delaiDonne ? std::optional<int>(suivi.delai) : std::nullopt,
                                     *suivi.jusqua, releves.empty() ? std::nullopt : releves.back().pourcentage, mesure)
            : ligneProgression(ecoule, suivi.delai, mesure);
    // Cut, never wrapped, short of the last column: a line that reaches it
    // wraps on some terminals, and its carriage return then goes back to
    // the new row only.
    const std::size_t colonnes = colonnesErreur();
    const std::size_t place = colonnes > 0 ? colonnes - 1 : std::string::npos;
    ligne.resize(std::min(ligne.size(), place));
    const std::size_t largeur = ligne.size();
    ligne.resize(std::min(std::max(largeur, suivi.largeur), place), ' ');  // covers a longer line drawn before
    std::fprintf(stderr, "\r%s", ligne.c_str());
    std::fflush(stderr);
    noterProgression(ligne.size());
    suivi.largeur = largeur;
}

// True when the load may end now: a rundown that has ended, or a precise
// measurement as sure as asked.
bool suivre(Suivi& suivi, double ecoule, const std::vector<Releve>& releves)
{
    const ArretDecharge avant = suivi.arret;
    if (suivi.jusqua && !releves.empty() && suivi.arret == ArretDecharge::aucun) {
        suivi.arret = arretDeDecharge(suivi, releves.back());
    }
    if (suivi.journal != nullptr && !releves.empty()) {
        // The line of the reading that ends a rundown says why.
        ecrireJournal(*suivi.journal, releves.back(), suivi.arret != avant ? motDArret(suivi.arret) : "");
    }
    std::optional<MesurePrecise> mesure;
    if (suivi.precis && (suivi.progression || suivi.precision) && !releves.empty()) {
        mesure = evaluerMesure(releves);
    }
    if (suivi.progression) {
        dessinerProgression(suivi, ecoule, releves, mesure);
    }
    return suivi.arret != ArretDecharge::aucun ||
           (suivi.precision && mesure && precisionAtteinte(*mesure, ecoule, *suivi.precision));
}

struct Charge {
    BilanCharge<Releve> bilan;
    ArretDecharge arret = ArretDecharge::aucun;
};

// The load, with what runs beside it; returns what it measured.
Charge charger(const Options& options, int delai, Journal* journal, const std::string& batteries, Sortie& sortie)
{
    Suivi suivi;
    suivi.journal = journal;
    suivi.progression = erreurSurTerminal() && !options.json;
    suivi.precis = options.precis;
    suivi.precision = options.precision;
    suivi.delai = delai;
    suivi.jusqua = options.jusqua;
    suivi.delaiDonne = options.delai.has_value();
    suivi.batteries = batteries;
    Lecteur<Releve> lire;
    if (options.precis || journal != nullptr) {
        lire = releverCommeLeJournal;
    }
    Observateur<Releve> observer;
    if (suivi.journal != nullptr || suivi.progression || suivi.precision) {
        observer = [&suivi](double ecoule, const std::vector<Releve>& releves) {
            return suivre(suivi, ecoule, releves);
        };
    }
    Charge charge;
    charge.bilan = executerCharge(delai, options.coeurs, lire, observer);
    effacerProgression();
    const BilanCharge<Releve>& bilan = charge.bilan;
    // A load ended early, or that the machine slept through, is judged over
    // the time it ran awake; a blink of one is not judged.
    const double couru = bilan.arreteTot || bilan.veille > 0.0 ? bilan.duree : static_cast<double>(delai);
    const double tempsAttendu = (couru - bilan.veille) * options.coeurs;
    if (tempsAttendu >= 1.0 && bilan.tempsProcesseur < occupationMinimale * tempsAttendu) {
        signaler(sortie, messageOccupation(std::lround(100.0 * bilan.tempsProcesseur / tempsAttendu)));
    }
    charge.arret = suivi.arret;
    return charge;
}

// One test, from the first sample to the estimate.
Resultat mesurer(const Options& options, Journal& journal, Sortie& sortie, Deroulement& deroulement)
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
    if (options.jusqua && pourcentageBatterie <= *options.jusqua) {
        // Nothing to run down: said before any load, and no log is made.
        return echec(sortie, resultat, messageSeuilDejaAtteint(pourcentageBatterie, *options.jusqua), Statut::usage);
    }
    resultat.secteur = depart.surSecteur;
    if (resultat.secteur) {
        signaler(sortie, messageSecteur());
    }

    std::optional<int> duree = options.delai;
    // A rundown asks for no duration: without one it runs to its threshold.
    const bool sansDuree = !duree && options.jusqua;
    if (!duree && !sansDuree) {
        ecrire(sortie, inviteDuree());
        viderSortie(sortie);
        deroulement.dureeTapee = true;
        duree = lireDuree(stdin);
    }
    if (!duree && !sansDuree) {
        return echec(sortie, resultat, messageDureeInvalide(), Statut::dureeInvalide);
    }
    // The log is created as the test starts: a run that ends before (no
    // battery, no duration) leaves the file as it was.
    if (options.journal) {
        if (options.jusqua) {
            journal.decharge = ColonnesDecharge{*options.jusqua, options.delai};
        }
        if (const int erreur = ouvrirJournal(journal, *options.journal); erreur != 0) {
            signaler(sortie, messageJournalImpossible(*options.journal, erreur));
            resultat.statut = Statut::fichier;
            deroulement.abandonne = true;
            return resultat;
        }
    }
    const int delai = duree.value_or(sansLimite);
    resultat.delai = duree;
    resultat.jusqua = options.jusqua;
    ecrire(sortie, sansDuree ? ligneExecutionJusqua(*options.jusqua) : ligneExecution(delai));

    const Alimentation avant = lireAlimentation();
    const auto pourcentageAvant = jaugeDe(avant).pourcentage;
    if (!pourcentageAvant) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    resultat.pourcentageAvant = *pourcentageAvant;
    // QUIRK: gauges recalibrate their full capacity during a test: only the batteries themselves are compared
    const std::string batteries = identifierBatteries(avant);
    ecrire(sortie, ligneAvant(pourcentageBatterie));
    ecrire(sortie, sansDuree ? lignePendantJusqua(*options.jusqua) : lignePendant(delai));
    resultat.debut = afficherHeure(sortie);
    viderSortie(sortie);

    Charge charge;
    try {
        charge = charger(options, delai, journal.ouvert ? &journal : nullptr, batteries, sortie);
    } catch (const std::system_error& erreur) {
        return echec(sortie, resultat, messageChargeImpossible(erreur.code().message()), Statut::systeme);
    }
    const BilanCharge<Releve>& bilan = charge.bilan;
    resultat.tempsProcesseur = bilan.tempsProcesseur;
    resultat.delaiReel = static_cast<int>(std::lround(bilan.duree));
    resultat.veille = bilan.veille;
    // A rundown counts the seconds it ran; a reading that ended it decides
    // its outcome. So does a test the machine slept through: its loss
    // includes the sleep's, and so must the time it is divided by.
    int secondes = options.jusqua || bilan.veille > 0.0 ? resultat.delaiReel : delai;
    // Stopped once sure enough: the report counts the seconds actually run.
    if (options.precision && bilan.arreteTot && charge.arret == ArretDecharge::aucun) {
        secondes = resultat.delaiReel;
        ecrire(sortie, lignePrecisionAtteinte(secondes));
    }
    if (charge.arret == ArretDecharge::illisible) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    if (charge.arret == ArretDecharge::changees) {
        return echec(sortie, resultat, messageBatteriesChangees(), Statut::batterieIllisible);
    }

    const Alimentation apres = lireAlimentation();
    const auto pourcentageApres = jaugeDe(apres).pourcentage;
    if (!pourcentageApres) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    if (identifierBatteries(apres) != batteries) {
        // Two different sets of batteries: their percents cannot be compared.
        return echec(sortie, resultat, messageBatteriesChangees(), Statut::batterieIllisible);
    }
    resultat.pourcentageApres = *pourcentageApres;
    if (charge.arret == ArretDecharge::secteur && !resultat.secteur) {
        signaler(sortie, messageSecteur());
    }
    const int pourcentagePerdu = *pourcentageAvant - *pourcentageApres;
    resultat.pourcentagePerdu = pourcentagePerdu;
    ecrire(sortie, lignePerte(pourcentagePerdu, secondes));
    resultat.fin = afficherHeure(sortie);

    resultat.estimation = calculerEstimation(pourcentagePerdu + 1, secondes);
    ecrire(sortie, ligneEstimation(resultat.estimation));
    if (options.precis) {
        resultat.precis = evaluerMesure(bilan.releves);
        ecrire(sortie, "\n");
        ecrire(sortie, formaterMesure(*resultat.precis));
    } else if (options.sansAttente || options.jusqua) {
        ecrire(sortie, "\n");
    }
    // A rundown cut short by a charger measured no discharge to its end.
    if (options.jusqua && charge.arret != ArretDecharge::secteur) {
        resultat.decharge = mesurerDecharge(*pourcentageAvant, *pourcentageApres, bilan.duree, bilan.releves);
        ecrire(sortie, formaterDecharge(*resultat.decharge));
    }
    if (bilan.veille > 0.0) {
        // The estimate's line has no line feed when the wait's prompt follows it.
        if (!options.precis && !options.sansAttente && !options.jusqua) {
            ecrire(sortie, "\n");
        }
        ecrire(sortie, ligneVeille(bilan.veille));
    }
    return resultat;
}

}  // namespace

Releve releverCommeLeJournal(double ecoule, std::optional<double> veille)
{
    Releve releve = lireReleve();
    releve.instant = ecoule;
    releve.veille = veille;
    return commeLeJournal(releve);
}

Deroulement deroulerTest(const Options& options, Sortie& sortie)
{
    Deroulement deroulement;
    Journal journal;
    journal.garder = options.graphique.has_value();
    deroulement.resultat = mesurer(options, journal, sortie, deroulement);
    if (journal.ouvert) {
        // Told whatever the run's outcome; the status stays that of a run
        // that failed otherwise.
        if (const int erreur = fermerJournal(journal); erreur != 0) {
            signaler(sortie, messageErreurJournal(*options.journal, erreur));
            if (deroulement.resultat.statut == Statut::reussi) {
                deroulement.resultat.statut = Statut::fichier;
            }
        }
        // The chart of what the load logged, whatever its outcome.
        if (options.graphique && deroulement.resultat.debut != 0) {
            // From the lines kept as they were written: the log is not read again.
            const Statut statut = journal.memoireEpuisee
                                      ? Statut::systeme
                                      : tracerJournal(finirLecture(journal.relu), *options.journal, *options.graphique);
            if (journal.memoireEpuisee) {
                signaler(sortie, messageMemoireJournal(*options.journal));
            }
            if (deroulement.resultat.statut == Statut::reussi) {
                deroulement.resultat.statut = statut;
            }
        }
    }
    return deroulement;
}
