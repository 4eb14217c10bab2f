#include "deroulement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "batterie.h"
#include "charge.h"
#include "duree.h"
#include "estimation.h"
#include "examen.h"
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

// A rundown without --duree: no time limit. The load's clock compares in
// 64-bit nanoseconds, where this many seconds (68 years) fit.
constexpr int sansLimite = std::numeric_limits<int>::max();

// What ended a rundown (--jusqua) before its time, as its observer saw it.
enum class ArretDecharge { aucun, seuil, secteur, illisible, changees };

// What runs beside the load, once a second: the log's lines, the progress
// line, and a rundown's watch.
struct Suivi {
    Journal* journal = nullptr;
    bool progression = false;
    bool precis = false;
    int delai = 0;
    std::size_t largeur = 0;  // of the progress line drawn last
    // --jusqua: its threshold, whether --duree bounds it, the batteries at the start, and what ended it.
    std::optional<int> jusqua;
    bool delaiDonne = false;
    std::string batteries;
    ArretDecharge arret = ArretDecharge::aucun;
};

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
    if (identifierBatteries() != suivi.batteries) {
        return ArretDecharge::changees;
    }
    return *releve.pourcentage <= *suivi.jusqua ? ArretDecharge::seuil : ArretDecharge::aucun;
}

void dessinerProgression(Suivi& suivi, double ecoule, const std::vector<Releve>& releves)
{
    std::optional<ResultatPrecis> mesure;
    if (suivi.precis && !releves.empty()) {
        mesure = evaluerMesure(releves).resultat;
    }
    std::string ligne =
        suivi.jusqua
            ? ligneProgressionJusqua(ecoule, suivi.delaiDonne ? std::optional<int>(suivi.delai) : std::nullopt,
                                     *suivi.jusqua, releves.empty() ? std::nullopt : releves.back().pourcentage, mesure)
            : ligneProgression(ecoule, suivi.delai, mesure);
    const std::size_t largeur = ligne.size();
    ligne.resize(std::max(largeur, suivi.largeur), ' ');  // covers a longer line drawn before
    std::fprintf(stderr, "\r%s", ligne.c_str());
    std::fflush(stderr);
    noterProgression(ligne.size());
    suivi.largeur = largeur;
}

// True when the load may end now: a rundown that has ended.
bool suivre(Suivi& suivi, double ecoule, const std::vector<Releve>& releves)
{
    if (suivi.journal != nullptr && !releves.empty()) {
        ecrireJournal(*suivi.journal, releves.back());
    }
    if (suivi.jusqua && !releves.empty() && suivi.arret == ArretDecharge::aucun) {
        suivi.arret = arretDeDecharge(suivi, releves.back());
    }
    if (suivi.progression) {
        dessinerProgression(suivi, ecoule, releves);
    }
    return suivi.arret != ArretDecharge::aucun;
}

struct Charge {
    BilanCharge bilan;
    ArretDecharge arret = ArretDecharge::aucun;
};

// The load, with what runs beside it; returns what it measured.
Charge charger(const Options& options, int delai, Journal* journal, const std::string& batteries, Sortie& sortie)
{
    Suivi suivi;
    suivi.journal = journal;
    suivi.progression = erreurSurTerminal() && !options.json;
    suivi.precis = options.precis;
    suivi.delai = delai;
    suivi.jusqua = options.jusqua;
    suivi.delaiDonne = options.delai.has_value();
    suivi.batteries = batteries;
    Observateur observer;
    if (suivi.journal != nullptr || suivi.progression) {
        observer = [&suivi](double ecoule, const std::vector<Releve>& releves) {
            return suivre(suivi, ecoule, releves);
        };
    }
    Charge charge;
    charge.bilan = executerCharge(delai, options.coeurs, options.precis || journal != nullptr, observer);
    effacerProgression();
    const BilanCharge& bilan = charge.bilan;
    // A load ended early is judged over the time it ran; a blink of one is not judged.
    const double tempsAttendu = (bilan.arreteTot ? bilan.duree : static_cast<double>(delai)) * options.coeurs;
    if (tempsAttendu >= 1.0 && bilan.tempsProcesseur < occupationMinimale * tempsAttendu) {
        signaler(sortie, messageOccupation(std::lround(100.0 * bilan.tempsProcesseur / tempsAttendu)));
    }
    charge.arret = suivi.arret;
    return charge;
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
    // A rundown asks for no duration: without one it runs to its threshold.
    const bool sansDuree = !duree && options.jusqua;
    if (!duree && !sansDuree) {
        ecrire(sortie, inviteDuree());
        viderSortie(sortie);
        dureeTapee = true;
        duree = lireDuree(stdin);
    }
    if (!duree && !sansDuree) {
        return echec(sortie, resultat, messageDureeInvalide(), Statut::dureeInvalide);
    }
    const int delai = duree.value_or(sansLimite);
    resultat.delai = delai;
    resultat.jusqua = options.jusqua;
    ecrire(sortie, sansDuree ? ligneExecutionJusqua(*options.jusqua) : ligneExecution(delai));

    const auto pourcentageAvant = lireJauge().pourcentage;
    if (!pourcentageAvant) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    resultat.pourcentageAvant = *pourcentageAvant;
    // Gauges recalibrate during a test; only the batteries themselves are compared.
    const std::string batteries = identifierBatteries();
    ecrire(sortie, ligneAvant(pourcentageBatterie));
    ecrire(sortie, sansDuree ? lignePendantJusqua(*options.jusqua) : lignePendant(delai));
    resultat.debut = afficherHeure(sortie);
    viderSortie(sortie);

    Charge charge;
    try {
        charge = charger(options, delai, journal, batteries, sortie);
    } catch (const std::system_error& erreur) {
        return echec(sortie, resultat, messageChargeImpossible(erreur.code().message()), Statut::systeme);
    }
    const BilanCharge& bilan = charge.bilan;
    resultat.tempsProcesseur = bilan.tempsProcesseur;
    // A rundown counts the seconds it ran; a reading that ended it decides its outcome.
    int secondes = delai;
    if (options.jusqua) {
        secondes = static_cast<int>(std::lround(bilan.duree));
        resultat.delai = secondes;
    }
    if (charge.arret == ArretDecharge::illisible) {
        return echec(sortie, resultat, messageBatterieIllisible(), Statut::batterieIllisible);
    }
    if (charge.arret == ArretDecharge::changees) {
        return echec(sortie, resultat, messageBatteriesChangees(), Statut::batterieIllisible);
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
    return resultat;
}

}  // namespace

Deroulement deroulerTest(const Options& options, Sortie& sortie)
{
    Deroulement deroulement;
    Journal journal;
    if (options.journal) {
        if (options.jusqua) {
            journal.decharge = ColonnesDecharge{*options.jusqua, options.delai};
        }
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
        // The chart of what the load logged, whatever its outcome.
        if (options.graphique && deroulement.resultat.debut != 0) {
            const Statut statut = tracerJournal(*options.journal, *options.graphique);
            if (deroulement.resultat.statut == Statut::reussi) {
                deroulement.resultat.statut = statut;
            }
        }
    }
    return deroulement;
}
