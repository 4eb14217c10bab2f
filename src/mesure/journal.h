#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "batterie/batterie.h"
#include "mesure/analyse.h"
#include "plateforme/fichier.h"

// The CSV log of the readings: a header, then one line per reading, each
// written whole and synced to the disk before the next, so that a run that
// is killed, or a machine whose power is cut, keeps its lines.

// What a rundown's log (--jusqua) adds after the other columns: the full
// capacity in the counters' unit, the threshold and the planned duration, so
// that its analysis knows the full charge and how the rundown was to end.
struct ColonnesDecharge {
    int jusqua = 0;
    std::optional<int> duree;  // --duree, when given
};

struct Journal {
    Fichier fichier;
    bool ouvert = false;
    int erreur = 0;  // errno of the first failed write, 0 while none; nothing is written after it
    std::optional<ColonnesDecharge> decharge;  // set before it is opened, for a rundown
    // Set before it is opened when a chart follows the run: the lines
    // written, read back as they go, so that the chart never reads the file
    // again (a pipe cannot be, a file may have been changed).
    bool garder = false;
    LectureEnCours relu;
    bool memoireEpuisee = false;  // what was kept could not grow: no chart
};

// Creates (or empties) the file and writes the header; the errno when it
// cannot be created or its header written (it is closed then, and removed
// when it was not there before), 0 otherwise.
int ouvrirJournal(Journal& journal, const std::string& chemin);
// arret: for a rundown, why the program ends it at this reading (seuil,
// secteur, illisible, changees), so that its log says how it ended; empty
// while it goes on.
void ecrireJournal(Journal& journal, const Releve& releve, std::string_view arret = {});
// Closes the file; the errno of the first failed write or of the close, 0 when all went well.
int fermerJournal(Journal& journal);

// The reading as its line in the log keeps it: the instant and the sleep to
// the millisecond, the counters and voltages to whole µ-units. The sampler keeps
// its readings so, and the analysis of the log gives what was measured live.
Releve commeLeJournal(Releve releve);

// Its header line and one line per reading, each with its line feed.
std::string enteteJournal(const std::optional<ColonnesDecharge>& decharge = std::nullopt);
std::string ligneJournal(const Releve& releve, const std::optional<ColonnesDecharge>& decharge = std::nullopt,
                         std::string_view arret = {});
