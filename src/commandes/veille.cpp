#include "commandes/veille.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "batterie/batteries.h"
#include "charge/charge.h"
#include "commandes/deroulement.h"
#include "commandes/examen.h"
#include "mesure/journal.h"
#include "mesure/precis.h"
#include "plateforme/fichier.h"
#include "plateforme/terminal.h"
#include "rapport/metriques.h"
#include "rapport/precis.h"
#include "rapport/textes.h"
#include "rapport/veille.h"

namespace {

// Without --duree, the watch runs until it is asked to end.
constexpr int sansLimite = std::numeric_limits<int>::max();

// QUIRK: a gauge shows the level it had before the sleep for a while after the resume.
// The hole ends at its first fresh reading, or this long after the resume.
constexpr double attenteFraiche = 30.0;

struct Guet {
    Journal* journal = nullptr;
    Sortie* sortie = nullptr;
    const std::string* metriques = nullptr;  // --metriques' file
    std::optional<std::size_t> reprise;      // the resume reading whose fresh one is awaited
    double finDite = -1.0;                   // seconds: where the last sleep said began
    VeillesVues vues;                        // the sleeps said, those measured
    int erreurMetriques = 0;                 // errno of the last write of the figures that failed, 0 after a success
    bool metriquesRatees = false;            // a write of the figures failed: 73 at the end
    bool finEntreeAttendue = false;          // no duration: the end of standard input is told once
};

// The figures so far, or at the end with its status, to their file whole or
// not at all. A write that fails is said, once while it fails for the same
// reason, and the watch goes on.
void ecrireMetriques(Guet& guet, std::optional<Statut> statut)
{
    const int erreur = remplacerFichier(*guet.metriques, metriquesVeille(guet.vues, statut, std::time(nullptr)));
    if (erreur != 0 && erreur != guet.erreurMetriques) {
        signaler(*guet.sortie, messageMetriquesImpossible(*guet.metriques, erreur));
    }
    guet.metriquesRatees = guet.metriquesRatees || erreur != 0;
    guet.erreurMetriques = erreur;
}

bool fraiche(const Releve& avant, const Releve& apres)
{
    const auto maintenant = [](const std::optional<Compteurs>& c) {
        return c ? std::optional<double>(c->maintenant) : std::nullopt;
    };
    return avant.pourcentage != apres.pourcentage || maintenant(avant.energie) != maintenant(apres.energie) ||
           maintenant(avant.charge) != maintenant(apres.charge);
}

std::optional<int> pourcentageA(const std::vector<Releve>& releves, double instant)
{
    const auto trouve =
        std::find_if(releves.begin(), releves.end(), [instant](const Releve& r) { return r.instant == instant; });
    return trouve != releves.end() ? trouve->pourcentage : std::nullopt;
}

// The sleeps the readings so far show and that were not said yet, each on
// its line; a sleep the readings cannot measure (too few of them awake) is
// said with what the gauge showed.
void direVeilles(Guet& guet, const std::vector<Releve>& releves, std::size_t reprise)
{
    const MesurePrecise mesure = evaluerMesure(releves);
    VeillesVues& vues = guet.vues;
    bool dite = false;
    // The counters' holes, or the percent's where the battery tells nothing else.
    const std::vector<Veille>& veilles = veillesDe(mesure);
    vues.enEnergie = mesure.resultat ? mesure.resultat->enEnergie : vues.enEnergie;
    for (const Veille& v : veilles) {
        if (v.debut <= guet.finDite) {
            continue;
        }
        const VeilleMesuree m{v, pourcentageA(releves, v.debut), releves.back().pourcentage};
        vues.veilles.push_back(m);
        guet.finDite = v.debut;
        ecrire(*guet.sortie, ligneMiseEnVeille(++vues.nombre, m, vues.enEnergie));
        dite = true;
    }
    if (!dite && reprise > 0) {
        const double debut = releves[reprise - 1].instant;
        guet.finDite = debut;
        ecrire(*guet.sortie, ligneVeilleNonMesuree(++vues.nombre, releves[reprise].instant - debut,
                                                   releves[reprise - 1].pourcentage, releves.back().pourcentage));
    }
    viderSortie(*guet.sortie);
    vues.duree = releves.back().instant;
}

// Whether the watch is asked to end. Else, without a duration, an input
// that has ended is said once: no line typed can end the watch any more, a
// signal will. An input closed as the watch is asked to end says nothing.
bool arretAttendu(Guet& guet)
{
    if (arretDemande()) {
        return true;
    }
    if (guet.finEntreeAttendue && entreeTerminee()) {
        guet.finEntreeAttendue = false;
        signaler(*guet.sortie, messageEntreeTerminee());
    }
    return false;
}

bool guetter(Guet& guet, const std::vector<Releve>& releves)
{
    if (releves.empty()) {
        return arretAttendu(guet);
    }
    const Releve& dernier = releves.back();
    if (guet.journal != nullptr) {
        ecrireJournal(*guet.journal, dernier);
    }
    if (dernier.veille.value_or(0.0) > 0.0 && !guet.reprise) {
        guet.reprise = releves.size() - 1;
    }
    if (guet.reprise) {
        const Releve& repris = releves[*guet.reprise];
        if (fraiche(repris, dernier) || dernier.instant - repris.instant >= attenteFraiche) {
            direVeilles(guet, releves, *guet.reprise);
            guet.reprise.reset();
            // As the machine resumes, not at the end of a watch of days.
            if (guet.metriques != nullptr) {
                ecrireMetriques(guet, std::nullopt);
            }
        }
    }
    return arretAttendu(guet);
}

}  // namespace

Statut mesurerVeilles(const Options& options, Sortie& sortie)
{
    Guet guet;
    guet.sortie = &sortie;
    guet.metriques = options.metriques ? &*options.metriques : nullptr;
    guet.finEntreeAttendue = !options.delai;
    // The status to its file as well, with what the watch found; 73 when a
    // write of it failed, unless the run failed otherwise.
    const auto finir = [&guet](Statut statut) {
        const auto avecMetriques = [&guet](Statut s) {
            return s == Statut::reussi && guet.metriquesRatees ? Statut::fichier : s;
        };
        if (guet.metriques != nullptr) {
            ecrireMetriques(guet, avecMetriques(statut));
        }
        return avecMetriques(statut);
    };
    const Jauge depart = lireJauge();
    if (!depart.pourcentage) {
        signaler(sortie, messageSansBatterie());
        return finir(Statut::batterieIllisible);
    }
    if (depart.surSecteur) {
        signaler(sortie, messageSecteur());
    }
    Journal journal;
    journal.garder = options.graphique.has_value();
    if (options.journal) {
        if (const int erreur = ouvrirJournal(journal, *options.journal); erreur != 0) {
            signaler(sortie, messageJournalImpossible(*options.journal, erreur));
            return finir(Statut::fichier);
        }
    }
    ecrire(sortie, ligneDebutVeille(options.delai));
    viderSortie(sortie);

    guet.journal = journal.ouvert ? &journal : nullptr;
    Statut statut = Statut::reussi;
    BilanCharge<Releve> bilan;
    surveillerArret();
    try {
        bilan = executerCharge<Releve>(
            options.delai.value_or(sansLimite), 0, releverCommeLeJournal,
            [&guet](double /*ecoule*/, const std::vector<Releve>& releves) { return guetter(guet, releves); });
    } catch (const std::system_error& erreur) {
        signaler(sortie, messageChargeImpossible(erreur.code().message()));
        statut = Statut::systeme;
    }
    finirSurveillance();
    const VeillesVues& vues = guet.vues;
    if (statut == Statut::reussi) {
        // Ended before the gauge's fresh reading: the sleep with what there is.
        if (guet.reprise) {
            direVeilles(guet, bilan.releves, *guet.reprise);
        }
        if (vues.nombre == 0) {
            ecrire(sortie, aucuneVeille());
            ecrire(sortie, formaterMesure(evaluerMesure(bilan.releves)));
        } else if (!vues.veilles.empty()) {
            ecrire(sortie, ligneTotalVeilles(vues.veilles, vues.enEnergie));
        }
    }
    guet.vues.duree = bilan.duree;
    if (journal.ouvert) {
        if (const int erreur = fermerJournal(journal); erreur != 0) {
            signaler(sortie, messageErreurJournal(*options.journal, erreur));
            statut = statut == Statut::reussi ? Statut::fichier : statut;
        }
        if (options.graphique) {
            const Statut trace = journal.memoireEpuisee
                                     ? Statut::systeme
                                     : tracerJournal(finirLecture(journal.relu), *options.journal, *options.graphique);
            if (journal.memoireEpuisee) {
                signaler(sortie, messageMemoireJournal(*options.journal));
            }
            statut = statut == Statut::reussi ? trace : statut;
        }
    }
    // Before the JSON, which tells the status the run ends with.
    statut = finir(statut);
    if (options.json) {
        ecrireToujours(sortie, veillesJson(vues.veilles, vues.enEnergie, bilan.duree, statut));
    }
    return statut;
}
