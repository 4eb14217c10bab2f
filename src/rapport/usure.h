#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesure/usure.h"
#include "rapport/statuts.h"

// The wear report (--usure): per battery, a line of its health and pace,
// then, where the design capacity is known and a trend is, a line of when it
// reaches 80 %:
//   BAT0 : 87,2 % de la capacite d'origine, perd 4,1 % par an a plus ou moins 0,8 % (142 mesures sur 11 mois, 212
//   cycles) BAT0 : 80 % vers mars 2028 (entre novembre 2027 et juillet 2028) au rythme actuel
// and where the slowest pace in the interval never gets there:
//   BAT0 : 80 % vers mars 2028 (pas avant novembre 2027, peut-etre jamais) au rythme actuel
// Without the design capacity, the full capacity and a pace in percent of
// the first reading's; under a month or three readings, the figure of today
// and "historique trop court pour une tendance"; a battery replaced is said
// first.
std::string formaterUsure(const std::vector<UsureBatterie>& usures);
std::string usureJson(const std::vector<UsureBatterie>& usures, Statut statut);

// "mars 2028", "4 mai 2026" and "1er mai 2026", from seconds since 1970 (UTC).
std::string moisEnLettres(std::int64_t instant);
std::string jourEnLettres(std::int64_t instant);

// The chart (--usure --graphique): each battery's readings over time, its
// line, the band of its slope's interval from today on to 80 %, and the 80 %
// level; a standalone SVG 1.1 document. The first four batteries only, one
// colour each.
std::string dessinerUsure(const std::vector<UsureBatterie>& usuresToutes);
