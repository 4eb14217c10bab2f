#include <cstdio>
#include <ctime>

#include "batterie/batteries.h"
#include "commandes/deroulement.h"
#include "commandes/duree.h"
#include "commandes/etat.h"
#include "commandes/examen.h"
#include "commandes/options.h"
#include "commandes/usure.h"
#include "commandes/veille.h"
#include "plateforme/fichier.h"
#include "plateforme/processeurs.h"
#include "plateforme/terminal.h"
#include "rapport/essai.h"
#include "rapport/metriques.h"
#include "rapport/sortie.h"
#include "rapport/textes.h"

namespace {

Statut terminer(Sortie& sortie, Statut statut, bool attendre)
{
    statut = verifierRapport(sortie, statut);
    if (attendre) {
        attendreTouche(inviteTouche());
        statut = verifierRapport(sortie, statut);
    }
    return statut;
}

// The figures for Prometheus to their file (--metriques), whole or not at
// all: the file there stays as it was when the write fails, which turns a
// success into status 73.
Statut ecrireMetriques(Sortie& sortie, const std::string& chemin, const std::string& texte, Statut statut)
{
    if (const int erreur = remplacerFichier(chemin, texte); erreur != 0) {
        signaler(sortie, messageMetriquesImpossible(chemin, erreur));
        return statut == Statut::reussi ? Statut::fichier : statut;
    }
    return statut;
}

}  // namespace

int main(int argc, char* argv[])
{
    Sortie sortie;
    if (occuperFluxFermes()) {
        noterSortieFermee(sortie);
    }
    const LigneDeCommande ligne = analyserLigneDeCommande(argc, argv, {processeursEnLigne(), processeursPermis()});
    if (ligne.statut) {
        // No test has begun: nothing to wait for.
        ecrireToujours(sortie, ligne.sortie);
        std::fputs(ligne.erreur.c_str(), stderr);
        return enEntier(terminer(sortie, *ligne.statut, false));
    }
    const Options& options = ligne.options;
    if (options.etat) {
        // At once, as --help: no test, no wait.
        const EtatAlimentation etat = lireEtatAlimentation();
        Statut statut = montrerEtat(etat, options.json, sortie);
        if (options.historique) {
            statut = enregistrerHistorique(etat, *options.historique, std::time(nullptr), statut, sortie);
        }
        if (options.metriques) {
            statut =
                ecrireMetriques(sortie, *options.metriques, metriquesEtat(etat, statut, std::time(nullptr)), statut);
        }
        return enEntier(terminer(sortie, statut, false));
    }
    sortie.enTexte = !options.json;
    if (options.comparer) {
        return enEntier(terminer(sortie, comparerJournaux(options, sortie), false));
    }
    if (options.usure) {
        // No test, no battery: nothing to wait for.
        return enEntier(terminer(sortie, examinerUsure(options, sortie), false));
    }
    if (options.veille) {
        // A key, the duration or a signal ended it: nothing more to wait for.
        return enEntier(terminer(sortie, mesurerVeilles(options, sortie), false));
    }
    if (options.analyser) {
        // No test: nothing to wait for.
        return enEntier(terminer(sortie, examinerJournal(options, sortie), false));
    }

    Deroulement test = deroulerTest(options, sortie);
    if (options.metriques) {
        // Before the JSON, which tells the status the run ends with.
        test.resultat.statut = ecrireMetriques(
            sortie, *options.metriques, metriquesResultat(test.resultat, std::time(nullptr)), test.resultat.statut);
    }
    if (test.abandonne) {
        return enEntier(test.resultat.statut);
    }
    if (options.json) {
        ecrireToujours(sortie, resultatJson(test.resultat));
    }
    if (test.dureeTapee) {
        // The rest of the duration's line must not answer the wait.
        ignorerFinDeLigne(stdin);
    }
    return enEntier(terminer(sortie, test.resultat.statut, !options.sansAttente));
}
