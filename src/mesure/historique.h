#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batterie/batterie.h"

// The history of the batteries' wear (--etat --historique, read back by
// --usure): a CSV file, one line per battery each time --etat records it,
// appended to over months. Its columns:
//   horodatage_utc  when, UTC, ISO 8601 to the second: 2026-12-13T15:04:05Z
//   batterie        the system's name for the battery (BAT0)
//   serie           its serial number, empty when the system gives none
//   unite           uwh (energy, µWh) or uah (charge, µAh): the next two's unit
//   pleine          held at its last full charge, whole µ-units
//   origine         held when new (design capacity), empty when unknown
//   cycles          charge cycles, empty when unknown
//   sante_pct       pleine over origine in percent, one decimal, empty without origine
// Names and serials are the system's bytes but for the comma, the double
// quote and control characters, each written as '_', so that a line is
// always eight plain fields.

// One line of the history.
struct MesureUsure {
    std::int64_t instant = 0;  // seconds since 1970-01-01T00:00:00Z
    std::string batterie;
    std::string serie;      // empty when unknown
    bool enCharge = false;  // µAh; otherwise µWh
    long long pleine = 0;
    std::optional<long long> origine;
    std::optional<long long> cycles;
};

// Why a history cannot be read: the file is empty, its first line is not
// the header, a line is not eight readable fields, or it has more lines than
// any history (a reading an hour for a century).
enum class DefautHistorique { aucun, vide, pasUnHistorique, ligneIllisible, tropDeMesures };

constexpr std::size_t maxMesuresHistorique = std::size_t{1'000'000};

struct LectureHistorique {
    std::vector<MesureUsure> mesures;  // in the file's order
    DefautHistorique defaut = DefautHistorique::aucun;
    std::size_t ligne = 0;  // the line at fault, from 1
};

// A history read piece by piece, as it comes from the file: what a line not
// finished yet keeps, and how far the reading got.
struct LectureHistoriqueEnCours {
    LectureHistorique lecture;
    std::string ligne;       // the start of a line whose end has not come yet
    std::size_t lignes = 0;  // lines read so far
    bool trop = false;       // a line beyond the longest any history has
};

// The header line and one battery's line, each with its line feed.
std::string enteteHistorique();
std::string ligneHistorique(const MesureUsure& mesure);

// Takes the next piece of the file; false once the reading has stopped on a
// fault (the rest need not be read).
bool lireMorceauHistorique(LectureHistoriqueEnCours& enCours, std::string_view texte);
LectureHistorique finirLectureHistorique(LectureHistoriqueEnCours& enCours);
// The whole text at once (the tests, a fuzzer).
LectureHistorique lireHistorique(std::string_view texte);

// The file read: 0, or the errno of what failed (ENOENT, EISDIR...).
int lireHistoriqueFichier(const std::string& chemin, LectureHistorique& lecture);

// "2026-12-13T15:04:05Z" and back; none for anything else, or a date that
// does not exist.
std::string horodatageUtc(std::int64_t instant);
std::optional<std::int64_t> lireHorodatage(std::string_view texte);

// The lines --etat appends: one per battery that gives its full capacity.
// Batteries without a name are named by their place (batterie1, batterie2).
std::vector<MesureUsure> mesuresDe(const EtatAlimentation& etat, std::int64_t instant);

// Appends the lines to the history at chemin, writing the header first when
// the file is new or empty; each line written whole and synced. 0, or the
// errno of what failed; EEXIST when something there is not a plain file (a
// device, a pipe), EISDIR for a directory, and EILSEQ when the file is not
// empty and does not start with the history's header (it is not ours: not a
// byte is written to it).
int ajouterHistorique(const std::string& chemin, const std::vector<MesureUsure>& mesures);
