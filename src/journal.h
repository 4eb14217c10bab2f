#pragma once

#include <string>

#include "batterie.h"
#include "fichier.h"

// The CSV log of the readings: a header, then one line per reading, each
// written whole and synced to the disk before the next, so that a run that
// is killed, or a machine whose power is cut, keeps its lines.
struct Journal {
    Fichier fichier;
    bool ouvert = false;
    int erreur = 0;  // errno of the first failed write, 0 while none; nothing is written after it
};

// Creates (or empties) the file and writes the header; the errno when it
// cannot be created or its header written (it is closed then), 0 otherwise.
int ouvrirJournal(Journal& journal, const std::string& chemin);
void ecrireJournal(Journal& journal, const Releve& releve);
// Closes the file; the errno of the first failed write or of the close, 0 when all went well.
int fermerJournal(Journal& journal);

// Its header line and one line per reading, each with its line feed.
std::string enteteJournal();
std::string ligneJournal(const Releve& releve);
