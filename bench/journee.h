#pragma once

// The median over a few runs of reading, parsing and analysing a day's log
// at one reading a second (what --analyser does before it prints), and of
// drawing its chart; then of the program itself, the whole process, when
// programme is given, in processor time (which a busy machine does not
// stretch) and wall time. Returns the program's processor time, or the
// in-process wall time without a program, in ms.
double mesurerAnalyse(const char* programme);

// Peak resident memory, processor and wall time of the program analysing a
// month's log, the most readings a log may hold (--analyser, then with
// --graphique): every reading a change of the counter, the worst case.
// Fills in the peak (KiB) and the processor time (ms) of --analyser alone,
// NaN when not measured.
struct Mois {
    double rssKib = 0.0;
    double cpuMs = 0.0;
};
Mois mesurerMois(const char* programme);
