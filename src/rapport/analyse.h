#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "mesure/analyse.h"
#include "rapport/statuts.h"

// A log read back (--analyser), as text and as JSON, with its phases.
std::string formaterAnalyse(const AnalyseJournal& analyse);

// A log's analysis (--analyser --json), with the status the run ends with.
std::string analyseJson(const AnalyseJournal& analyse, Statut statut);

// How a discharge ended: the JSON word, the report's line after "Fin : "
// (its phrase, then the time, then what follows), and the chart's label.
// The threshold's phrase and label are followed by its value, "N % atteint";
// where jauge is not null, the line gives the gauge's last percentage and
// reserve, then jauge.
struct LibelleFin {
    FinDecharge fin;
    const char* mot;
    const char* phrase;
    const char* suite;
    const char* jauge;
    const char* etiquette;
};
const LibelleFin& libelleFin(FinDecharge fin);
