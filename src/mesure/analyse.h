#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batterie/batterie.h"
#include "mesure/precis.h"

// A CSV log of ours read back (--analyser), and what it tells of the
// discharge it recorded: pure functions, text in, numbers out.

// The unit a log's counters are read in: energy when any battery counts
// energy (a charge beside it turned into energy at the log's mean voltage of
// the batteries that count charge), charge, or none.
enum class UniteJournal : std::uint8_t { aucune, energie, charge };

// How the discharge the log recorded ended.
enum class FinDecharge : std::uint8_t {
    seuil,      // a rundown that reached its threshold
    duree,      // a rundown that ran its planned duration
    secteur,    // a charger was plugged in
    illisible,  // the battery became unreadable: taken out
    remontee,   // the counter rose: charging, or another battery
    changees,   // a rundown that the program ended because the batteries were swapped
    ecriture,   // the log could not be written further (a full disk), and says so
    arret,      // a rundown that stops while discharging above its threshold: the machine, or the program, stopped
    journal,    // another test's log, ending while discharging
};

// A reading of a log as the analysis keeps it: only what it reads, 40
// bytes, so that a month of one a second (2,678,400 of them) fits in about
// a hundred megabytes. The cells are kept as read, to the bit: the reports
// come out as they would from the cells themselves. What seldom changes (the
// full capacities, the step) is kept once in JournalLu::rares; the counter
// in the log's one unit is worked out as it is asked for (maintenantDe).
struct ReleveJournal {
    double instant = 0.0;
    // µWh, µAh and µV; NaN where the cell is empty (a log's cells are finite).
    double energie = std::numeric_limits<double>::quiet_NaN();
    double charge = std::numeric_limits<double>::quiet_NaN();
    double tensionCharge = std::numeric_limits<double>::quiet_NaN();
    std::uint32_t rares = 0;       // its full capacities and step: JournalLu::rares[rares]
    std::int8_t pourcentage = -1;  // whole percent; negative when the log gives none
    bool surSecteur = false;
    std::optional<FinDecharge> finNotee;  // a rundown's log says the program ended it here, and why
};

// What a log's readings seldom change: a new one only where a reading's differs from the one before.
struct RaresJournal {
    double pleineEnergie = 0.0;  // µWh; 0 when unknown
    double pleineCharge = 0.0;   // µAh; 0 when unknown
    std::optional<double> granularite;

    bool operator==(const RaresJournal&) const = default;
};

// A reading after which the machine had slept (the log's veille_s): rare,
// so kept apart from the readings.
struct VeilleLue {
    std::uint32_t releve = 0;  // index of the reading after the sleep
    double secondes = 0.0;
};

struct JournalLu {
    // One per whole line, in order, pleine filled in (see pleineDeduite).
    std::vector<ReleveJournal> releves;
    // Ordered by reading; colonneVeille: the log has the column, so that a
    // gap without sleep in it is no hole.
    std::vector<VeilleLue> veilles;
    bool colonneVeille = false;
    std::vector<RaresJournal> rares{RaresJournal{}};
    // The mean voltage (V) at which the readings that give both units count
    // their charge as energy; none when none of them gives a voltage.
    std::optional<double> voltsMixtes;
    std::optional<std::size_t> ligneCoupee;         // the last line, cut by a power loss or a full disk: ignored
    std::optional<std::size_t> ecritureImpossible;  // the line where the program noted it could write no more
    std::optional<int> jusqua;                      // a rundown's threshold (its own columns)
    std::optional<int> duree;                       // a rundown's planned duration, seconds
    // The log does not give the full capacity (only a rundown's does): it is
    // derived from the counter and the percent, 100 × Σcp / Σp².
    bool pleineDeduite = false;
};

// The gauge's percent, or none.
std::optional<int> pourcentageDe(const ReleveJournal& releve);
// The reading's counters as the sampler's: energy and charge, each with its full capacity.
std::optional<Compteurs> energieDe(const JournalLu& journal, const ReleveJournal& releve);
std::optional<Compteurs> chargeDe(const JournalLu& journal, const ReleveJournal& releve);
std::optional<double> tensionChargeDe(const ReleveJournal& releve);
std::optional<double> granulariteDe(const JournalLu& journal, const ReleveJournal& releve);
// Seconds slept between reading i - 1 and reading i; 0 when none.
double veilleDe(const JournalLu& journal, std::size_t i);
// Its counters as one number in the log's unit: batteries of both units in
// energy, every charge at voltsMixtes; aucune (and 0) without counters, or
// with both units and no voltage.
UniteJournal uniteDe(const JournalLu& journal, const ReleveJournal& releve);
double maintenantDe(const JournalLu& journal, const ReleveJournal& releve);
double pleineDe(const JournalLu& journal, const ReleveJournal& releve);  // 0 when unknown

// Readings of the sampler as a log would keep them, without its rounding.
JournalLu enJournal(const std::vector<Releve>& releves);
// Appends a reading to a log being built, its rare values kept once.
void ajouterReleve(JournalLu& journal, const Releve& releve, std::optional<FinDecharge> finNotee = std::nullopt);
// Once every reading is in: the voltage that counts both units as one.
void completerJournal(JournalLu& journal);

// The precise measurement of the log's first nombre readings, as
// evaluerMesure measures the sampler's: the log is not copied.
MesurePrecise evaluerMesure(const JournalLu& journal, std::size_t nombre);

enum class DefautJournal {
    aucun,
    vide,            // not a byte
    pasUnJournal,    // the first line is not our header: another file, binary
    ligneIllisible,  // a line that is not the last cannot be read
    tempsQuiRecule,  // a line that is not the last comes before the one above it
    sansReleve,      // a header and no reading
    tropDeReleves,   // more readings than a month of one a second: an endless stream, not a log
};

// The line the program ends a log with when a write to it fails (a full
// disk): short, so that it may still fit where a reading's line did not.
constexpr std::string_view marqueEcritureImpossible = "# ecriture impossible";

// The most readings a log may hold: a month of one a second. What the
// analysis keeps grows with them, a stream that never ends would take all
// the memory.
constexpr std::size_t maxRelevesJournal = std::size_t{31} * 86400;

struct LectureJournal {
    JournalLu journal;
    DefautJournal defaut = DefautJournal::aucun;
    std::size_t ligne = 0;  // 1-based, the line at fault
};

// False when a file that begins so cannot be a log of ours, whatever
// follows: reading it to its end would be in vain (/dev/zero never ends).
bool peutEtreUnJournal(std::string_view debut);

// Every line but the last must be whole and readable; the last may be cut
// in the middle (no line feed, or unreadable): a power cut leaves that.
LectureJournal lireJournal(std::string_view texte);

// Where each column we read sits in a line; -1 when the log has none.
struct ColonnesJournal {
    std::size_t nombre = 0;
    int pleineEnergie = -1;
    int pleineCharge = -1;
    int jusqua = -1;
    int duree = -1;
    int arret = -1;
    int tensionCharge = -1;
    int granularite = -1;
    int veille = -1;
};

// The same, read as the text comes, a piece at a time (a file of any size,
// a pipe): what is kept is the readings and the line a piece cuts, never
// the text.
struct LectureEnCours {
    LectureJournal lecture;
    std::optional<ColonnesJournal> colonnes;  // once the header is read
    std::string ligne;                        // the start of a line whose end has not come
    std::size_t numero = 0;                   // the lines ended so far
    std::optional<std::size_t> illisible;     // an unreadable line: the log's last, or a fault
    bool ecritureImpossible = false;          // that line is the program's note of a failed write
    bool recul = false;                       // that line reads, but comes before the one above it
    bool vide = true;                         // not a byte yet
    bool fini = false;                        // a fault found: what follows changes nothing
    std::size_t maxReleves = maxRelevesJournal;
    std::vector<std::string_view> champs;
};

// Reads the lines the piece ends; false once the text is known to be no
// log (the rest need not be read).
bool lireMorceau(LectureEnCours& enCours, std::string_view morceau);
// After the last piece: the log, or its fault.
LectureJournal finirLecture(LectureEnCours& enCours);

struct AnalyseJournal {
    std::size_t nombreReleves = 0;
    double etendue = 0.0;      // seconds from the first reading to the last
    std::size_t decharge = 0;  // the readings analysed, [0, decharge): up to the first that ends the discharge
    std::optional<int> pourcentageDebut;
    std::optional<int> pourcentageFin;
    double dureeDecharge = 0.0;                 // seconds, first to last reading analysed
    UniteJournal unite = UniteJournal::aucune;  // of the counters over the whole discharge; aucune when none or mixed
    bool enEnergie = true;                      // Wh and W; Ah and A when the batteries count charge without a voltage
    double facteur = 0.0;                       // the log's counter unit to Wh or Ah; 0 without counters
    std::optional<double> consomme;             // Wh or Ah, from the first reading analysed to the last
    std::optional<double> restante;             // Wh or Ah at the last reading analysed
    std::optional<double> pleine;               // Wh or Ah
    double pleineBrute = 0.0;                   // the same in the log's unit, 0 when unknown
    bool pleineDeduite = false;
    MesurePrecise mesure;            // the mean power, as --precis measures it
    std::optional<Droite> droite;    // the line that mesure fitted, in the log's unit
    std::optional<double> ecartMax;  // % of full: the largest gap between the counter and the line, over its window
    double instantEcart = 0.0;
    FinDecharge fin = FinDecharge::journal;
    double instantFin = 0.0;  // seconds: the reading that ended the discharge, or the last
    std::optional<std::size_t> ligneCoupee;
    std::optional<int> jusqua;
    // Seconds the counter held at the start (after unplugging) or at the
    // end, beyond three of its updates: the measurement runs from its first
    // change and to its last; the percent the gauge showed meanwhile.
    std::optional<double> jaugeFigeeDebut;
    std::optional<double> jaugeFigeeFin;
    std::optional<int> pourcentageFigeDebut;
    std::optional<int> pourcentageFigeFin;
};

AnalyseJournal analyserJournal(const JournalLu& journal);

// What a rundown (--jusqua) measured, for the block that ends its report:
// the gauge from avant to apres over duree seconds, and the counters' fall
// over the readings taken meanwhile.
struct DechargeMesuree {
    int pourcentageDebut = 0;
    int pourcentageFin = 0;
    double duree = 0.0;               // seconds
    bool enEnergie = true;            // Wh and W, or Ah and A
    std::optional<double> consomme;   // Wh or Ah; none without counters
    std::optional<double> puissance;  // W or A: consomme over duree
    // Minutes from 100 % to 0 % at that rate: the full charge over the
    // power, or without counters the gauge's fall over duree.
    std::optional<double> autonomie;
    std::vector<Phase> phases;  // two or more when the drain changed
};

DechargeMesuree mesurerDecharge(int avant, int apres, double duree, const std::vector<Releve>& releves);
