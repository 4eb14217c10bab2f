/*
 * Writes and reads back the battery-wear history, a CSV of eight plain fields per line. Writing
 * runs from mesuresDe, which turns a power state into lines, through ligneHistorique to
 * ajouterHistorique, which first checks that a non-empty file starts with the header. Reading
 * feeds pieces of text to lireMorceauHistorique, which rebuilds lines across piece boundaries in a
 * LectureHistoriqueEnCours and hands each whole line to lireLigne. After the last piece,
 * finirLectureHistorique must be called once to read an unterminated last line and to flag an
 * empty file. Parsing stops at the first fault and records which line caused it.
 */
#include "mesure/historique.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "plateforme/fichier.h"

namespace {

constexpr std::string_view entete = "horodatage_utc,batterie,serie,unite,pleine,origine,cycles,sante_pct";
constexpr std::size_t colonnes = 8;
// Far beyond any line of ours: a file of one endless line is no history.
constexpr std::size_t maxLigne = 4096;
// The byte-order mark some editors put before UTF-8 text: a history saved by
// one is still a history.
constexpr std::string_view marqueUtf8 = "\xEF\xBB\xBF";
// No laptop battery holds a thousand Wh; a counter beyond is no reading.
constexpr long long maxCapacite = 1'000'000'000'000LL;

// A field the system gave, made safe for a CSV line of plain fields.
std::string champ(const std::string& texte)
{
    std::string resultat = texte;
    // Bytes from 0x80 up are kept, so UTF-8 names pass through unchanged; "BAT,0" is written as
    // "BAT_0".
    std::replace_if(
        resultat.begin(), resultat.end(),
        [](char c) { return c == ',' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '_');
    return resultat;
}

// from_chars takes a leading '-' but no '+' or spaces, and the whole field must be consumed, so
// "12a" or " 12" give nothing.
std::optional<long long> lireEntier(std::string_view texte, long long min, long long max)
{
    long long valeur = 0;
    const char* fin = texte.data() + texte.size();
    const auto [ptr, erreur] = std::from_chars(texte.data(), fin, valeur);
    if (texte.empty() || erreur != std::errc{} || ptr != fin || valeur < min || valeur > max) {
        return std::nullopt;
    }
    return valeur;
}

// Two digits or four at a place of the time stamp.
std::optional<int> chiffres(std::string_view texte, std::size_t debut, std::size_t nombre)
{
    // The caller must have checked the length first; lireHorodatage does so by requiring exactly
    // 20 characters.
    int valeur = 0;
    for (std::size_t i = debut; i < debut + nombre; ++i) {
        if (texte[i] < '0' || texte[i] > '9') {
            return std::nullopt;
        }
        valeur = valeur * 10 + (texte[i] - '0');
    }
    return valeur;
}

// Splitting stops as soon as there are more fields than colonnes, so a line of many commas gives
// nine fields and is rejected without being split further. An empty field stays empty: "a,,b"
// gives "a", "", "b".
std::vector<std::string_view> decouper(std::string_view ligne)
{
    std::vector<std::string_view> champs;
    for (;;) {
        const std::size_t virgule = ligne.find(',');
        champs.push_back(ligne.substr(0, virgule));
        if (virgule == std::string_view::npos || champs.size() > colonnes) {
            return champs;
        }
        ligne.remove_prefix(virgule + 1);
    }
}

std::optional<MesureUsure> lireMesure(std::string_view ligne)
{
    const std::vector<std::string_view> champs = decouper(ligne);
    if (champs.size() != colonnes) {
        return std::nullopt;
    }
    MesureUsure mesure;
    const auto instant = lireHorodatage(champs[0]);
    // Both bounds match the ones mesuresDe applies before writing, so every line written reads
    // back.
    const auto pleine = lireEntier(champs[4], 1, maxCapacite);
    // The battery name may not be empty, but the serial may.
    if (!instant || champs[1].empty() || (champs[3] != "uwh" && champs[3] != "uah") || !pleine) {
        return std::nullopt;
    }
    mesure.instant = *instant;
    mesure.batterie = std::string(champs[1]);
    mesure.serie = std::string(champs[2]);
    mesure.enCharge = champs[3] == "uah";
    mesure.pleine = *pleine;
    if (!champs[5].empty()) {
        mesure.origine = lireEntier(champs[5], 1, maxCapacite);
        if (!mesure.origine) {
            return std::nullopt;
        }
    }
    if (!champs[6].empty()) {
        mesure.cycles = lireEntier(champs[6], 0, 1'000'000);
        if (!mesure.cycles) {
            return std::nullopt;
        }
    }
    // The health is derived: only checked to be a number, never believed
    // over the counters it comes from.
    if (!champs[7].empty()) {
        // The value is parsed only to reject a bad cell and is then dropped; the health is
        // recomputed from pleine and origine when written.
        double sante = 0.0;
        const char* fin = champs[7].data() + champs[7].size();
        const auto [ptr, erreur] = std::from_chars(champs[7].data(), fin, sante, std::chars_format::fixed);
        if (erreur != std::errc{} || ptr != fin || !std::isfinite(sante) || sante < 0.0) {
            return std::nullopt;
        }
    }
    return mesure;
}

void arreter(LectureHistoriqueEnCours& enCours, DefautHistorique defaut)
{
    enCours.lecture.defaut = defaut;
    // lignes has already been counted for the line at fault, so this is its number from 1.
    enCours.lecture.ligne = enCours.lignes;
}

// One whole line, without its line feed; false once the reading stops.
bool lireLigne(LectureHistoriqueEnCours& enCours, std::string_view ligne)
{
    // The line is counted before any check, so blank lines also move the numbering forward.
    ++enCours.lignes;
    // Dropping a trailing carriage return lets files saved with CRLF line ends read the same way.
    if (!ligne.empty() && ligne.back() == '\r') {
        ligne.remove_suffix(1);
    }
    if (enCours.lignes == 1) {
        if (ligne.starts_with(marqueUtf8)) {
            ligne.remove_prefix(marqueUtf8.size());
        }
        if (ligne != entete) {
            arreter(enCours, DefautHistorique::pasUnHistorique);
            return false;
        }
        return true;
    }
    if (ligne.empty()) {
        return true;  // a blank line, as an editor may leave at the end
    }
    // The limit is checked before parsing, so a history stops on its 1,000,001st measurement line.
    if (enCours.lecture.mesures.size() >= maxMesuresHistorique) {
        arreter(enCours, DefautHistorique::tropDeMesures);
        return false;
    }
    auto mesure = lireMesure(ligne);
    if (!mesure) {
        arreter(enCours, DefautHistorique::ligneIllisible);
        return false;
    }
    enCours.lecture.mesures.push_back(std::move(*mesure));
    return true;
}

std::int64_t joursDepuis1970(const std::chrono::year_month_day& date)
{
    // sys_days counts days from 1970-01-01, which is the epoch of the stamps.
    return std::chrono::sys_days{date}.time_since_epoch().count();
}

}  // namespace

std::string enteteHistorique()
{
    return std::string(entete) + "\n";
}

std::string ligneHistorique(const MesureUsure& m)
{
    std::string ligne = horodatageUtc(m.instant) + "," + champ(m.batterie) + "," + champ(m.serie) + "," +
                        (m.enCharge ? "uah" : "uwh") + "," + std::to_string(m.pleine) + ",";
    ligne += m.origine ? std::to_string(*m.origine) : std::string();
    ligne += ",";
    ligne += m.cycles ? std::to_string(*m.cycles) : std::string();
    ligne += ",";
    // Example: pleine 45000000 and origine 50000000 give "90.0"; without origine the last field
    // stays empty, but its comma is still written, keeping eight fields.
    if (m.origine) {
        char sante[32];
        std::snprintf(sante, sizeof sante, "%.1f",
                      100.0 * static_cast<double>(m.pleine) / static_cast<double>(*m.origine));
        ligne += sante;
    }
    return ligne + "\n";
}

bool lireMorceauHistorique(LectureHistoriqueEnCours& enCours, std::string_view texte)
{
    // Once a fault is recorded, later pieces are ignored.
    if (enCours.lecture.defaut != DefautHistorique::aucun) {
        return false;
    }
    while (!texte.empty()) {
        const std::size_t fin = texte.find('\n');
        const std::string_view debut = texte.substr(0, fin);
        // The limit applies to the pending start plus this piece's part, not counting the line
        // feed. A first line that is too long marks the file as no history rather than as a bad
        // line.
        if (enCours.ligne.size() + debut.size() > maxLigne) {
            ++enCours.lignes;
            enCours.lecture.ligne = enCours.lignes;
            enCours.lecture.defaut =
                enCours.lignes == 1 ? DefautHistorique::pasUnHistorique : DefautHistorique::ligneIllisible;
            return false;
        }
        // No line feed in what is left: the text is kept as the start of a line that continues in
        // the next piece.
        if (fin == std::string_view::npos) {
            enCours.ligne += debut;
            return true;
        }
        bool suite = true;
        if (enCours.ligne.empty()) {
            // When nothing is pending, the line is read straight from the piece without being
            // copied.
            suite = lireLigne(enCours, debut);
        } else {
            enCours.ligne += debut;
            suite = lireLigne(enCours, enCours.ligne);
            enCours.ligne.clear();
        }
        if (!suite) {
            return false;
        }
        texte.remove_prefix(fin + 1);
    }
    return true;
}

LectureHistorique finirLectureHistorique(LectureHistoriqueEnCours& enCours)
{
    // Only a line still pending from the pieces can be here; one that ended on a line feed has
    // already been read.
    if (enCours.lecture.defaut == DefautHistorique::aucun && !enCours.ligne.empty()) {
        // The last line without its line feed: a file cut short keeps it.
        const std::string reste = std::move(enCours.ligne);
        enCours.ligne.clear();
        lireLigne(enCours, reste);
    }
    if (enCours.lecture.defaut == DefautHistorique::aucun && enCours.lignes == 0) {
        // No line at all means empty text. A file holding only a line feed counts one line and
        // fails on the header instead.
        enCours.lecture.defaut = DefautHistorique::vide;
    }
    // The result is moved out, so enCours must not be finished a second time.
    return std::move(enCours.lecture);
}

LectureHistorique lireHistorique(std::string_view texte)
{
    LectureHistoriqueEnCours enCours;
    lireMorceauHistorique(enCours, texte);
    return finirLectureHistorique(enCours);
}

int lireHistoriqueFichier(const std::string& chemin, LectureHistorique& lecture)
{
    Fichier fichier;
    if (const int erreur = ouvrirEnLecture(fichier, chemin); erreur != 0) {
        return erreur;
    }
    // Pieces of 64 KiB keep memory bounded whatever the file's size, since a pending line is
    // itself capped at maxLigne.
    std::vector<char> morceau(std::size_t{1} << 16);
    LectureHistoriqueEnCours enCours;
    int erreur = 0;
    for (;;) {
        std::size_t lus = 0;
        erreur = lireOctets(fichier, morceau.data(), morceau.size(), lus);
        // The loop ends on a read error, at end of file (0 bytes), or once the parse has stopped
        // on a fault.
        if (erreur != 0 || lus == 0 || !lireMorceauHistorique(enCours, std::string_view(morceau.data(), lus))) {
            break;
        }
    }
    fermerFichier(fichier);
    if (erreur == 0) {
        // On a read error, lecture is left untouched. A parse fault still returns 0, with the
        // fault recorded in lecture.defaut.
        lecture = finirLectureHistorique(enCours);
    }
    return erreur;
}

std::string horodatageUtc(std::int64_t instant)
{
    using namespace std::chrono;
    const sys_seconds temps{seconds{instant}};
    // floor, not truncation, so a negative instant falls on the day before 1970 with a positive
    // time of day.
    const sys_days jour = floor<days>(temps);
    const year_month_day date{jour};
    const hh_mm_ss heure{temps - jour};
    char texte[32];
    std::snprintf(texte, sizeof texte, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(heure.hours().count()), static_cast<int>(heure.minutes().count()),
                  static_cast<int>(heure.seconds().count()));
    return texte;
}

std::optional<std::int64_t> lireHorodatage(std::string_view texte)
{
    // 2026-12-13T15:04:05Z, exactly.
    if (texte.size() != 20 || texte[4] != '-' || texte[7] != '-' || texte[10] != 'T' || texte[13] != ':' ||
        texte[16] != ':' || texte[19] != 'Z') {
        return std::nullopt;
    }
    const auto annee = chiffres(texte, 0, 4);
    const auto mois = chiffres(texte, 5, 2);
    const auto jour = chiffres(texte, 8, 2);
    const auto heure = chiffres(texte, 11, 2);
    const auto minute = chiffres(texte, 14, 2);
    const auto seconde = chiffres(texte, 17, 2);
    // Leap seconds (60) and years before 1970 are refused; months and days are left to date.ok.
    if (!annee || !mois || !jour || !heure || !minute || !seconde || *annee < 1970 || *heure > 23 || *minute > 59 ||
        *seconde > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{*annee}, std::chrono::month{static_cast<unsigned>(*mois)},
                                           std::chrono::day{static_cast<unsigned>(*jour)}};
    // ok() rejects month 0 or 13 and days like 2026-02-30. Example: "1970-01-02T00:00:01Z" gives 1
    // × 86400 + 1 = 86401.
    if (!date.ok()) {
        return std::nullopt;
    }
    return joursDepuis1970(date) * 86400 + std::int64_t{*heure} * 3600 + std::int64_t{*minute} * 60 + *seconde;
}

std::vector<MesureUsure> mesuresDe(const EtatAlimentation& etat, std::int64_t instant)
{
    std::vector<MesureUsure> mesures;
    for (std::size_t i = 0; i < etat.batteries.size(); ++i) {
        const FicheBatterie& f = etat.batteries[i];
        // Bounds are those lireMesure enforces, so no line is written that the reader would
        // reject.
        if (!f.pleine || *f.pleine <= 0 || *f.pleine > maxCapacite) {
            continue;  // nothing to follow
        }
        MesureUsure m;
        m.instant = instant;
        // The fallback number is the battery's place in etat.batteries, so a skipped battery still
        // uses its number.
        m.batterie = f.nom && !f.nom->empty() ? *f.nom : "batterie" + std::to_string(i + 1);
        m.serie = f.serie.value_or("");
        m.enCharge = f.enCharge;
        m.pleine = *f.pleine;
        // An origine or cycle count out of range is left empty rather than dropping the whole
        // battery.
        if (f.origine && *f.origine > 0 && *f.origine <= maxCapacite) {
            m.origine = f.origine;
        }
        if (f.cycles && *f.cycles >= 0 && *f.cycles <= 1'000'000) {
            m.cycles = f.cycles;
        }
        mesures.push_back(std::move(m));
    }
    return mesures;
}

int ajouterHistorique(const std::string& chemin, const std::vector<MesureUsure>& mesures)
{
    Fichier fichier;
    bool vide = false;
    if (const int erreur = ouvrirEnAjout(fichier, chemin, vide); erreur != 0) {
        return erreur;
    }
    int erreur = 0;
    if (!vide) {
        // Ours, or not a byte written: the first line must be the header.
        std::array<char, marqueUtf8.size() + entete.size() + 2> debut{};
        std::size_t total = 0;
        while (erreur == 0 && total < debut.size()) {
            std::size_t lus = 0;
            erreur = lireOctets(fichier, debut.data() + total, debut.size() - total, lus);
            if (lus == 0) {
                break;
            }
            total += lus;
        }
        std::string_view lu(debut.data(), total);
        if (lu.starts_with(marqueUtf8)) {
            lu.remove_prefix(marqueUtf8.size());
        }
        // The header must be followed by its line end, so a file whose first line merely begins
        // with the header is refused.
        if (erreur == 0 && !lu.starts_with(std::string(entete) + "\n") &&
            !lu.starts_with(std::string(entete) + "\r\n")) {
            erreur = EILSEQ;
        }
    } else {
        erreur = ecrireLigne(fichier, enteteHistorique());
    }
    for (const MesureUsure& m : mesures) {
        // Writing stops at the first failed line, so later lines never follow a gap.
        if (erreur != 0) {
            break;
        }
        erreur = ecrireLigne(fichier, ligneHistorique(m));
    }
    const int fermeture = fermerFichier(fichier);
    // The file is always closed; a close error is reported only when nothing failed before it.
    return erreur != 0 ? erreur : fermeture;
}
