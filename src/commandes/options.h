#pragma once

#include <optional>
#include <string>
#include <utility>

#include "rapport/statuts.h"

// What the command line sets; without options, the run is the interactive one.
struct Options {
    std::optional<int> delai{};            // --duree, seconds; asked at the prompt when not given
    bool sansAttente = false;              // no wait for a key at the end
    bool precis = false;                   // the measurement on the battery's counters
    int coeurs = 1;                        // processors kept busy
    std::optional<std::string> journal{};  // CSV log of the readings
    bool json = false;                     // the result as JSON on standard output
    std::optional<double> precision{};     // %, the test stops once the measurement is that sure
    // A rundown, and what is made of a log afterwards.
    std::optional<int> jusqua{};             // the load runs until the gauge reads this percent or less
    std::optional<std::string> analyser{};   // a log to analyse: no test runs
    std::optional<std::string> graphique{};  // an SVG chart of the log
    bool etat = false;                       // the batteries' state at once, no test
    // Two logs to compare, A then B: no test runs.
    std::optional<std::pair<std::string, std::string>> comparer{};
    std::optional<std::string> metriques{};   // the result's figures for Prometheus, after a test or --etat
    std::optional<std::string> historique{};  // --etat adds its batteries' lines to this wear history
    std::optional<std::string> usure{};       // a wear history to read: no test runs
    bool veille = false;                      // the drain asleep: readings without load, each sleep said
};

// The options, or an answer to give at once: help, version or an error, with
// the texts for standard output and the error stream and the exit status.
struct LigneDeCommande {
    Options options;
    std::optional<Statut> statut;  // set: no test runs, exit with it
    std::string sortie;
    std::string erreur;
};

// What --coeurs counts: a number up to the processors online (more threads
// than the program may run on share them, and the report says so), and
// "tous", the processors it may run on.
struct Processeurs {
    int enLigne = 1;
    int permis = 1;
};

// Reads argv as getopt_long does (options and operands in any order, long
// options abbreviated while unambiguous).
LigneDeCommande analyserLigneDeCommande(int argc, char* arguments[], Processeurs processeurs);
