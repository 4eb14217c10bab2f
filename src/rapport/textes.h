#pragma once

#include <cstddef>
#include <string>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "mesure/historique.h"
#include "rapport/statuts.h"

// The messages for the error stream and the command line's help and errors,
// in French, ASCII, each as the program has always printed it; the options'
// help lines are in their table in commandes/options.cpp, and each command's report in
// its own file of rapport/. Messages for the error stream have no line feed; the
// command line's errors end with theirs.

std::string messageSansBatterie();
std::string messageBatterieIllisible();
std::string messageBatteriesChangees();
std::string messageSecteur();
std::string messageDureeInvalide();
std::string messageOccupation(long pourcentage);
std::string messageChargeImpossible(const std::string& raison);
std::string messageErreurRapport(int erreur);
std::string messageJournalImpossible(const std::string& chemin, int erreur);
std::string messageErreurJournal(const std::string& chemin, int erreur);

// The command line's: the help around its options' lines (then the exit
// statuses), one option's lines (its names, then its help in a column, lines
// separated by line feeds), and its errors.
std::string texteAide(const std::string& lignesOptions);
std::string ligneAide(char courte, const std::string& longue, const std::string& aide);
std::string erreurOptionInconnueOuAmbigue(const std::string& nom);
std::string erreurOptionInconnue(char option);
std::string erreurDemandeUneValeur(const std::string& noms);
std::string erreurSansValeur(const std::string& noms);
std::string erreurArgumentInattendu(const std::string& argument);
std::string erreurJsonSansDuree();
std::string erreurCoeurs(int processeurs);
std::string erreurEtatCombine();
std::string erreurPrecision();

// A rundown to a threshold (--jusqua).
std::string erreurJusqua();
std::string erreurJusquaSansJournal();
std::string erreurJusquaAvecPrecision();
std::string messageSeuilDejaAtteint(int pourcentage, int seuil);

// A log read back (--analyser) and its chart (--graphique).
std::string messageJournalIllisible(const std::string& chemin, int erreur);
std::string messageDefautJournal(const std::string& chemin, DefautJournal defaut, std::size_t ligne);
std::string messageGraphiqueImpossible(const std::string& chemin, int erreur);
std::string messageMemoireJournal(const std::string& chemin);
std::string erreurAnalyserAvec(const std::string& option);
std::string erreurGraphiqueSansJournal();
std::string erreurGraphiqueSurJournal();

// The figures for Prometheus (--metriques).
std::string erreurMetriquesSurJournal();
std::string erreurMetriquesSurGraphique();
std::string messageMetriquesImpossible(const std::string& chemin, int erreur);

// The wear history (--etat --historique) and its reading (--usure).
std::string erreurHistoriqueSansEtat();
std::string erreurUsureAvec(const std::string& option);
std::string erreurVeilleAvec(const std::string& option);
// --veille without a duration, whose standard input has ended: no Entree can come.
std::string messageEntreeTerminee();
std::string erreurMetriquesSurHistorique();
std::string erreurGraphiqueSurHistorique();
std::string messageHistoriqueImpossible(const std::string& chemin, int erreur);
std::string messageHistoriqueIllisible(const std::string& chemin, int erreur);
std::string messageDefautHistorique(const std::string& chemin, DefautHistorique defaut, std::size_t ligne);
std::string messageMemoireHistorique(const std::string& chemin);

// --comparer: why the two runs cannot be compared, and its errors.
std::string messageComparaisonImpossible(RefusComparaison refus, const std::string& cheminA, const AnalyseJournal& a,
                                         const std::string& cheminB, const AnalyseJournal& b);
std::string messageComparaisonMemeFichier(const std::string& cheminA, const std::string& cheminB);
std::string erreurComparerAvec(const std::string& option);
std::string erreurComparerSansB();
