#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "mesure/journal.h"

// The log's columns, each once: its name, how a reading's cell is written
// and how it is read back. The writer and the reader both go through this
// table, so that a column cannot be written one way and read another.

// Which logs have a column: every one (and readers require it where it is),
// only a rundown's, or every one since it was added at the end (older logs
// lack it: its cell reads as empty).
enum class PartieJournal { base, decharge, ajoutee };

// One line's cells as read, before they become a reading.
struct CellulesLues {
    std::optional<double> instant;
    std::optional<int> pourcentage;
    std::optional<double> energie;
    std::optional<double> charge;
    std::optional<double> tension;
    std::optional<double> puissance;
    std::optional<int> secteur;
    std::optional<double> pleineEnergie;
    std::optional<double> pleineCharge;
    std::optional<int> jusqua;
    std::optional<int> duree;
    std::string_view arret;
    std::optional<double> tensionCharge;
    std::optional<double> granularite;
    std::optional<double> veille;
};

// What a line is written from: the reading, a rundown's columns, why it ends there.
struct LigneAEcrire {
    const Releve& releve;
    const std::optional<ColonnesDecharge>& decharge;
    std::string_view arret;
};

struct ColonneJournal {
    std::string_view nom;
    PartieJournal partie;
    // Where the reader finds it, for a column found by its name; none for the base's.
    int ColonnesJournal::*indice;
    std::string (*ecrire)(const LigneAEcrire& ligne);
    // False when the cell is none a log of ours holds: the line is not read.
    bool (*lire)(std::string_view cellule, CellulesLues& lues);
};

// In the order they are written. Columns are only ever added at the end,
// so that older logs still read.
extern const std::array<ColonneJournal, 15> colonnesDuJournal;

// The leading columns every log has, in order.
constexpr std::size_t nombreDeBase = 7;
