#pragma once

#include <cstdio>
#include <string>

#include "batterie.h"

// The CSV log of the readings: a header, then one line per reading, each
// flushed as it is written so that a run that is killed keeps its lines.
struct Journal {
    std::FILE* fichier = nullptr;
    int erreur = 0;  // errno of the first failed write, 0 while none
};

// Creates (or empties) the file and writes the header; the errno when it
// cannot be created, 0 otherwise.
int ouvrirJournal(Journal& journal, const std::string& chemin);
void ecrireJournal(Journal& journal, const Releve& releve);
// Closes the file; the errno of the first failed write or of the close, 0 when all went well.
int fermerJournal(Journal& journal);

// Its header line and one line per reading, each with its line feed.
std::string enteteJournal();
std::string ligneJournal(const Releve& releve);
