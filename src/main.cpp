/*
 * The program's entry point. It first gives closed standard streams a file, then parses the
 * command line and runs one mode: the parser's own message, --etat, --comparer, --analyser, or a
 * timed test. The status of that mode becomes the exit code. Every path but an abandoned test
 * passes through terminer, which checks the report and, after a test, may wait for a key.
 */
#include <cstdio>

#include "batteries.h"
#include "charge.h"
#include "deroulement.h"
#include "duree.h"
#include "etat.h"
#include "examen.h"
#include "json.h"
#include "options.h"
#include "processeurs.h"
#include "sortie.h"
#include "terminal.h"
#include "textes.h"

namespace {

Statut terminer(Sortie& sortie, Statut statut, bool attendre)
{
    // verifierRapport is called before the wait and again after it, and each call may change the
    // status it is given.
    statut = verifierRapport(sortie, statut);
    if (attendre) {
        attendreTouche(inviteTouche());
        statut = verifierRapport(sortie, statut);
    }
    return statut;
}

}  // namespace

int main(int argc, char* argv[])
{
    Sortie sortie;
    // This must come before any output, so that no write goes to a descriptor that is closed.
    if (occuperFluxFermes()) {
        noterSortieFermee(sortie);
    }
    const LigneDeCommande ligne = analyserLigneDeCommande(argc, argv, {processeursEnLigne(), processeursPermis()});
    if (ligne.statut) {
        // No test has begun: nothing to wait for.
        ecrireToujours(sortie, ligne.sortie);
        std::fputs(ligne.erreur.c_str(), stderr);
        // A parse that yields a status ends here, whether with help, a version or an error: the
        // printed text, then the exit.
        return enEntier(terminer(sortie, *ligne.statut, false));
    }
    const Options& options = ligne.options;
    if (options.etat) {
        // At once, as --help: no test, no wait.
        return enEntier(terminer(sortie, montrerEtat(lireEtatAlimentation(), options.json, sortie), false));
    }
    // Set only after --etat, which takes its format from options.json directly.
    sortie.enTexte = !options.json;
    if (options.comparer) {
        return enEntier(terminer(sortie, comparerJournaux(options, sortie), false));
    }
    if (options.analyser) {
        // No test: nothing to wait for.
        return enEntier(terminer(sortie, examinerJournal(options, sortie), false));
    }

    const Deroulement test = deroulerTest(options, sortie);
    if (test.abandonne) {
        // An abandoned test returns its status as it is: no JSON, no report check, no wait.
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
