#pragma once

#include <string_view>

#include "rapport/statuts.h"

// The report's stream, standard output: in text mode it takes the report's
// lines; in JSON mode only the JSON object goes there. It keeps the first
// error met writing to it, so that a report that did not reach anyone is a
// failure and not a success.
struct Sortie {
    bool enTexte = true;
    int erreur = 0;  // errno of the first failed write, 0 while none
    bool erreurSignalee = false;
};

// A piece of the report (nothing in JSON mode).
void ecrire(Sortie& sortie, std::string_view texte);
// Whatever the mode: the JSON object, the help, the version.
void ecrireToujours(Sortie& sortie, std::string_view texte);
void viderSortie(Sortie& sortie);
// A message on the error stream, after the report written so far.
void signaler(Sortie& sortie, std::string_view message);
// A write failed before the stream was ours: standard output was closed at start.
void noterSortieFermee(Sortie& sortie);

// The status the run ends with: a report that did not reach standard output
// turns success into 3, and says why once on the error stream.
Statut verifierRapport(Sortie& sortie, Statut statut);
