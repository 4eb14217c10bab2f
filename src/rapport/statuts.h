#pragma once

// The program's exit statuses, as doc/utilisation.md and the help list them.
enum class Statut : int {
    reussi = 0,             // the test ran, with or without an estimate
    dureeInvalide = 1,      // no whole number of seconds above 0: no test
    batterieIllisible = 2,  // no battery, or it became unreadable or changed: no estimate
    ecriture = 3,           // the report could not be written to standard output
    usage = 64,             // sysexits' usage error: a wrong command line
    donnees = 65,           // sysexits' data error: --analyser's file is not a log of ours, or a line is unreadable
    entreeAbsente = 66,     // sysexits' cannot open input: --analyser's file is missing or unreadable
    systeme = 71,           // sysexits' system error: the load's threads were refused
    fichier = 73,           // sysexits' cannot create output file: the log, the chart
};

inline int enEntier(Statut statut)
{
    return static_cast<int>(statut);
}
