#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "analyse.h"
#include "batterie.h"
#include "comparaison.h"
#include "precis.h"

// Every text the program shows its user, in French, ASCII but for the one
// é of the prompt (the byte 0xE9, Windows-1252), each as the program has
// always printed it; only the options' help lines are elsewhere, in their
// table in options.cpp. Lines end with their line feed where the report ends
// them; messages for the error stream have none.

// The report, in its order.
std::string inviteDuree();
std::string ligneExecution(int delai);
std::string ligneAvant(int pourcentage);
std::string lignePendant(int delai);
std::string lignePerte(int pourcentagePerdu, int delai);
// No line feed: the wait's prompt follows on the same line.
std::string ligneEstimation(const std::optional<std::int64_t>& dureeBatterieEstimee);
std::string inviteTouche();
// When the precise measurement was sure enough before the duration.
std::string lignePrecisionAtteinte(int secondes);

// The precise measurement's block, each line ending in a line feed, and the
// reason alone when it is refused.
std::string formaterMesure(const MesurePrecise& mesure);
std::string raisonRefus(const MesurePrecise& mesure);

// The progress line, with the power measured so far when there is one.
std::string ligneProgression(double ecoule, int delai, const std::optional<ResultatPrecis>& mesure);

// The batteries' state (--etat): a block of "Nom : valeur" lines per battery,
// the total when there are several, then the charger; a field the system
// does not give is left out. Empty without a battery.
std::string formaterEtat(const EtatAlimentation& etat);

// Messages for the error stream.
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

// The command line's: the help around its options' lines, one option's lines
// (its names, then its help in a column, lines separated by line feeds), and
// its errors (each ends with its line feeds).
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

// A rundown to a threshold (--jusqua): the lines before the load without
// --duree, the progress line, and the block that ends the report.
std::string ligneExecutionJusqua(int seuil);
std::string lignePendantJusqua(int seuil);
std::string ligneProgressionJusqua(double ecoule, const std::optional<int>& delai, int seuil,
                                   const std::optional<int>& pourcentage, const std::optional<ResultatPrecis>& mesure);
std::string formaterDecharge(const DechargeMesuree& decharge);
std::string erreurJusqua();
std::string erreurJusquaSansJournal();
std::string erreurJusquaAvecPrecision();
std::string messageSeuilDejaAtteint(int pourcentage, int seuil);

// A log read back (--analyser) and its chart (--graphique).
std::string formaterAnalyse(const AnalyseJournal& analyse);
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
// The chart's labels.
std::string titreGraphique(const AnalyseJournal& analyse);
// The label of one phase's line on the chart: "Phase 2 : 7,8 W".
std::string etiquettePhase(std::size_t numero, const Phase& phase, bool enEnergie);
std::string axeTemps(const char* unite);
std::string axeCharge();
std::string axeJauge();
std::string axePuissance(bool enEnergie);
std::string legendeDroite();
std::string etiquetteFin(const AnalyseJournal& analyse);

// --comparer: the two runs, their difference and its interval, or why they
// cannot be compared.
std::string formaterComparaison(const Comparaison& comparaison);
std::string messageComparaisonImpossible(RefusComparaison refus, const std::string& cheminA, const AnalyseJournal& a,
                                         const std::string& cheminB, const AnalyseJournal& b);
std::string erreurComparerAvec(const std::string& option);
// The chart's title and each run's legend.
std::string titreComparaison(const Comparaison& comparaison);
std::string legendeCote(const char* nom, const CoteCompare& cote);
std::string erreurComparerSansB();
