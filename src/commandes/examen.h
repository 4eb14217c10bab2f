#pragma once

#include <string>

#include "commandes/options.h"
#include "mesure/analyse.h"
#include "rapport/sortie.h"
#include "rapport/statuts.h"

// What is made of a log once written: its analysis (--analyser), printed as
// text or JSON, and its chart (--graphique).

// The log in the file, read as a stream: what stays in memory is its
// readings, never its text. 0, or the errno of what failed (EISDIR for a
// directory). Stops early on a file that cannot be a log.
int lireJournalFichier(const std::string& chemin, LectureJournal& lecture);

// What failed, said on the error stream and, with --json, as the result
// (its message and status); returns the status. Every command that reads a
// file of its own ends so when it cannot.
Statut echouer(Sortie& sortie, const Options& options, const std::string& erreur, Statut statut);

// --analyser: no test, no battery. Returns the status to exit with.
Statut examinerJournal(const Options& options, Sortie& sortie);

// --comparer A B: both logs analysed, their difference printed as text or
// JSON, and both drawn on one chart with --graphique. Returns the status.
Statut comparerJournaux(const Options& options, Sortie& sortie);

// --graphique after a test: the chart of the log it wrote, from the lines
// it kept as it wrote them (lecture, see Journal::relu); a message on the
// error stream and the status when it cannot be made, reussi otherwise.
Statut tracerJournal(LectureJournal lecture, const std::string& journal, const std::string& graphique);
