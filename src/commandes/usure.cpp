/*
 * Reads the wear history named by --usure, refuses it when the file cannot be read, holds no
 * readings or has a faulty line, then analyses each battery's trend and prints it as text or JSON,
 * drawing the chart first when asked. Every refusal goes through echouer with its status.
 */
#include "commandes/usure.h"

#include <cstdio>
#include <new>

#include "commandes/examen.h"
#include "mesure/historique.h"
#include "mesure/usure.h"
#include "plateforme/fichier.h"
#include "rapport/textes.h"
#include "rapport/usure.h"

Statut examinerUsure(const Options& options, Sortie& sortie)
{
    const std::string& chemin = *options.usure;
    try {
        LectureHistorique lecture;
        if (const int erreur = lireHistoriqueFichier(chemin, lecture); erreur != 0) {
            return echouer(sortie, options, messageHistoriqueIllisible(chemin, erreur), Statut::entreeAbsente);
        }
        if (lecture.defaut == DefautHistorique::aucun && lecture.mesures.empty()) {
            return echouer(sortie, options, messageDefautHistorique(chemin, DefautHistorique::aucun, 0),
                           Statut::donnees);
        }
        if (lecture.defaut != DefautHistorique::aucun) {
            return echouer(sortie, options, messageDefautHistorique(chemin, lecture.defaut, lecture.ligne),
                           Statut::donnees);
        }
        const std::vector<UsureBatterie> usures = analyserUsure(lecture.mesures);
        Statut statut = Statut::reussi;
        // The chart first, so that the JSON tells the status it ends with.
        if (options.graphique) {
            if (const int erreur = remplacerFichier(*options.graphique, dessinerUsure(usures)); erreur != 0) {
                std::fprintf(stderr, "%s\n", messageGraphiqueImpossible(*options.graphique, erreur).c_str());
                // A chart that cannot be written still lets the report print.
                statut = Statut::fichier;
            }
        }
        if (options.json) {
            ecrireToujours(sortie, usureJson(usures, statut));
        } else {
            ecrire(sortie, formaterUsure(usures));
        }
        return statut;
    } catch (const std::bad_alloc&) {
        // Memory running out while reading, analysing or formatting ends with the system status.
        return echouer(sortie, options, messageMemoireHistorique(chemin), Statut::systeme);
    }
}
