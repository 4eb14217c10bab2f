#pragma once

#include <cstddef>
#include <string_view>

// The terminal and the standard streams: each platform implements this once,
// in src/plateforme/.

// Prompts with texte and waits for one key, as the Windows "pause" command
// does (where the command interpreter prints its own prompt), leaving the
// terminal as it found it whatever signal comes.
void attendreTouche(std::string_view texte);

// Points the standard streams that were closed at start at the null device,
// so that no file the program opens can take their place; true when standard
// output was one of them (then no report can reach anyone).
bool occuperFluxFermes();

// True when standard error is a terminal (a console on Windows), where a
// progress line may be drawn and erased.
bool erreurSurTerminal();

// Columns of the terminal standard error is on, 0 when unknown: a progress
// line must fit, or it wraps and leaves rows behind.
std::size_t colonnesErreur();

// A progress line of this width is now on the error stream: a signal that
// ends the program (Ctrl+C, a hang-up, kill) erases it first.
void noterProgression(std::size_t largeur);

// Erases the progress line noted last, if any, and gives the signals back
// their former handling.
void effacerProgression();

// A watch that runs until asked to end (--veille): from now on Ctrl+C and a
// request to terminate, and on a terminal a line typed (Entree), only ask it
// to end, which arretDemande tells when polled; finirSurveillance gives the
// signals back their former handling.
void surveillerArret();
bool arretDemande();
void finirSurveillance();

// True when standard input has ended for good, so that no line typed can
// reach the watch: closed (the null device in its place), the null device
// or a file (the watch reads none of it), a pipe whose writer has gone. A
// terminal has not: its end of file ends the watch as a line does.
bool entreeTerminee();
