#include "mesure/analyse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <utility>

#include "batterie/grandeurs.h"
#include "mesure/colonnes.h"

namespace {

using Colonnes = ColonnesJournal;

// No line of ours is this long: a longer one is not read to its end (a
// file system's tail of zeros after a power cut is a few blocks).
constexpr std::size_t maxLigne = std::size_t{64} * 1024;

// The byte-order mark some editors put before UTF-8 text: a log saved by one
// is still a log.
constexpr std::string_view marqueUtf8 = "\xEF\xBB\xBF";

std::string_view sansMarqueUtf8(std::string_view ligne)
{
    return ligne.starts_with(marqueUtf8) ? ligne.substr(marqueUtf8.size()) : ligne;
}

// The fields of a line, split on commas, without its CR (a log written on Windows).
void decouper(std::string_view ligne, std::vector<std::string_view>& champs)
{
    if (!ligne.empty() && ligne.back() == '\r') {
        ligne.remove_suffix(1);
    }
    champs.clear();
    for (;;) {
        const std::size_t virgule = ligne.find(',');
        champs.push_back(ligne.substr(0, virgule));
        if (virgule == std::string_view::npos) {
            return;
        }
        ligne.remove_prefix(virgule + 1);
    }
}

std::optional<Colonnes> lireEntete(std::string_view ligne)
{
    std::vector<std::string_view> noms;
    decouper(ligne, noms);
    const auto nomme = [](const ColonneJournal& colonne, std::string_view nom) { return colonne.nom == nom; };
    if (noms.size() < nombreDeBase ||
        !std::equal(colonnesDuJournal.begin(), colonnesDuJournal.begin() + nombreDeBase, noms.begin(), nomme)) {
        return std::nullopt;
    }
    Colonnes colonnes;
    colonnes.nombre = noms.size();
    // Columns a later version may add are left alone.
    for (std::size_t i = nombreDeBase; i < noms.size(); ++i) {
        for (const ColonneJournal& colonne : colonnesDuJournal) {
            if (colonne.indice != nullptr && noms[i] == colonne.nom) {
                colonnes.*colonne.indice = static_cast<int>(i);
            }
        }
    }
    return colonnes;
}

using Unite = UniteJournal;

// One line's reading and what it seldom changes.
struct ReleveLu {
    ReleveJournal releve;
    RaresJournal rares;
    double veille = 0.0;
};

constexpr double absent = std::numeric_limits<double>::quiet_NaN();

double ouAbsent(const std::optional<double>& valeur)
{
    return valeur.value_or(absent);
}

// One reading, or nullopt when the line is not one of ours.
std::optional<ReleveLu> lireReleve(const std::vector<std::string_view>& champs, const Colonnes& colonnes,
                                   JournalLu& journal)
{
    if (champs.size() != colonnes.nombre) {
        return std::nullopt;
    }
    const auto cellule = [&champs](int indice) { return indice >= 0 ? champs[indice] : std::string_view(); };
    CellulesLues lues;
    for (std::size_t i = 0; i < colonnesDuJournal.size(); ++i) {
        const ColonneJournal& colonne = colonnesDuJournal[i];
        if (!colonne.lire(colonne.indice != nullptr ? cellule(colonnes.*colonne.indice) : champs[i], lues)) {
            return std::nullopt;
        }
    }
    if (lues.jusqua && !journal.jusqua) {
        journal.jusqua = lues.jusqua;
        journal.duree = lues.duree;
    }

    ReleveLu lu;
    ReleveJournal& releve = lu.releve;
    const struct {
        std::string_view mot;
        FinDecharge fin;
    } arrets[] = {{"seuil", FinDecharge::seuil},
                  {"secteur", FinDecharge::secteur},
                  {"illisible", FinDecharge::illisible},
                  {"changees", FinDecharge::changees}};
    for (const auto& [mot, fin] : arrets) {
        if (lues.arret == mot) {
            releve.finNotee = fin;
        }
    }
    releve.instant = *lues.instant;
    releve.pourcentage = static_cast<std::int8_t>(lues.pourcentage.value_or(-1));
    releve.surSecteur = *lues.secteur == 1;
    // Each unit's raw counter, as the log keeps it; maintenantDe() reads them as one.
    releve.energie = ouAbsent(lues.energie);
    releve.charge = ouAbsent(lues.charge);
    if (lues.charge) {
        // Older logs kept only the mean voltage of all the batteries.
        releve.tensionCharge = ouAbsent(colonnes.tensionCharge >= 0 ? lues.tensionCharge : lues.tension);
    }
    lu.veille = lues.veille.value_or(0.0);
    lu.rares = RaresJournal{lues.pleineEnergie.value_or(0.0), lues.pleineCharge.value_or(0.0), lues.granularite};
    return lu;
}

// The same bits: a capacity of -0 is kept apart from 0, as the cell said.
bool memesBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool memesRares(const RaresJournal& a, const RaresJournal& b)
{
    return memesBits(a.pleineEnergie, b.pleineEnergie) && memesBits(a.pleineCharge, b.pleineCharge) &&
           a.granularite.has_value() == b.granularite.has_value() &&
           (!a.granularite || memesBits(*a.granularite, *b.granularite));
}

// The reading at the end of the log, its rare values shared with the reading before when they are the same.
void ajouter(JournalLu& journal, ReleveJournal releve, const RaresJournal& rares)
{
    if (!memesRares(journal.rares.back(), rares)) {
        journal.rares.push_back(rares);
    }
    releve.rares = static_cast<std::uint32_t>(journal.rares.size() - 1);
    journal.releves.push_back(releve);
}

// Without the full capacity in the log: for each unit, the least-squares
// ratio of its counter to the percent, through the origin.
void deduirePleine(JournalLu& journal)
{
    // QUIRK: a gauge that gives no full capacity: it is derived from the counter and the percent.
    const auto& releves = journal.releves;
    const auto pleineDonnee = [](const std::optional<Compteurs>& c) { return c && c->pleine > 0.0; };
    if (std::any_of(releves.begin(), releves.end(), [&](const ReleveJournal& r) {
            return pleineDonnee(energieDe(journal, r)) || pleineDonnee(chargeDe(journal, r));
        })) {
        return;
    }
    for (const bool energie : {true, false}) {
        double produits = 0.0;
        double carres = 0.0;
        for (const auto& r : releves) {
            const double compteur = energie ? r.energie : r.charge;
            if (!std::isnan(compteur) && r.pourcentage > 0) {
                produits += compteur * r.pourcentage;
                carres += static_cast<double>(r.pourcentage) * r.pourcentage;
            }
        }
        if (carres <= 0.0) {
            continue;
        }
        // Every reading that counts in the unit gets it; those that do not never read it.
        for (RaresJournal& rares : journal.rares) {
            (energie ? rares.pleineEnergie : rares.pleineCharge) = 100.0 * produits / carres;
        }
        journal.pleineDeduite = true;
    }
}

LectureJournal defaut(DefautJournal quoi, std::size_t ligne)
{
    LectureJournal lecture;
    lecture.defaut = quoi;
    lecture.ligne = ligne;
    return lecture;
}

}  // namespace

std::optional<int> pourcentageDe(const ReleveJournal& releve)
{
    return releve.pourcentage >= 0 ? std::optional<int>(releve.pourcentage) : std::nullopt;
}

std::optional<Compteurs> energieDe(const JournalLu& journal, const ReleveJournal& releve)
{
    if (std::isnan(releve.energie)) {
        return std::nullopt;
    }
    return Compteurs{releve.energie, journal.rares[releve.rares].pleineEnergie, std::nullopt};
}

std::optional<Compteurs> chargeDe(const JournalLu& journal, const ReleveJournal& releve)
{
    if (std::isnan(releve.charge)) {
        return std::nullopt;
    }
    return Compteurs{releve.charge, journal.rares[releve.rares].pleineCharge, std::nullopt};
}

std::optional<double> tensionChargeDe(const ReleveJournal& releve)
{
    return std::isnan(releve.tensionCharge) ? std::nullopt : std::optional<double>(releve.tensionCharge);
}

std::optional<double> granulariteDe(const JournalLu& journal, const ReleveJournal& releve)
{
    return journal.rares[releve.rares].granularite;
}

double veilleDe(const JournalLu& journal, std::size_t i)
{
    const auto v = std::lower_bound(journal.veilles.begin(), journal.veilles.end(), i,
                                    [](const VeilleLue& x, std::size_t indice) { return x.releve < indice; });
    return v != journal.veilles.end() && v->releve == i ? v->secondes : 0.0;
}

UniteJournal uniteDe(const JournalLu& journal, const ReleveJournal& releve)
{
    const bool energie = !std::isnan(releve.energie);
    const bool charge = !std::isnan(releve.charge);
    if (energie && charge) {
        return journal.voltsMixtes ? UniteJournal::energie : UniteJournal::aucune;
    }
    return energie ? UniteJournal::energie : charge ? UniteJournal::charge : UniteJournal::aucune;
}

double maintenantDe(const JournalLu& journal, const ReleveJournal& releve)
{
    const bool energie = !std::isnan(releve.energie);
    const bool charge = !std::isnan(releve.charge);
    if (energie && charge) {
        return journal.voltsMixtes ? releve.energie + releve.charge * *journal.voltsMixtes : 0.0;
    }
    return energie ? releve.energie : charge ? releve.charge : 0.0;
}

double pleineDe(const JournalLu& journal, const ReleveJournal& releve)
{
    const bool energie = !std::isnan(releve.energie);
    const bool charge = !std::isnan(releve.charge);
    const RaresJournal& rares = journal.rares[releve.rares];
    if (energie && charge) {
        const bool pleines = rares.pleineEnergie > 0 && rares.pleineCharge > 0;
        return journal.voltsMixtes && pleines ? rares.pleineEnergie + rares.pleineCharge * *journal.voltsMixtes : 0.0;
    }
    return energie ? rares.pleineEnergie : charge ? rares.pleineCharge : 0.0;
}

void ajouterReleve(JournalLu& journal, const Releve& releve, std::optional<FinDecharge> finNotee)
{
    ReleveJournal r;
    r.instant = releve.instant;
    r.pourcentage = static_cast<std::int8_t>(releve.pourcentage.value_or(-1));
    r.surSecteur = releve.surSecteur;
    r.energie = releve.energie ? releve.energie->maintenant : absent;
    r.charge = releve.charge ? releve.charge->maintenant : absent;
    r.tensionCharge = ouAbsent(releve.tensionCharge);
    r.finNotee = finNotee;
    ajouter(journal, r,
            RaresJournal{releve.energie ? releve.energie->pleine : 0.0, releve.charge ? releve.charge->pleine : 0.0,
                         releve.granularite});
}

// QUIRK: batteries of mixed units, and a voltage that moves: every charge at one mean voltage.
void completerJournal(JournalLu& journal)
{
    // The mean voltage of the readings that give both units.
    const auto tension = [](const ReleveJournal& r) {
        return !std::isnan(r.energie) && !std::isnan(r.charge) && !std::isnan(r.tensionCharge) && r.tensionCharge > 0
                   ? std::optional<double>(depuisMicro(r.tensionCharge))
                   : std::nullopt;
    };
    journal.voltsMixtes = moyenne(journal.releves, tension, SiAbsent::passer);
}

JournalLu enJournal(const std::vector<Releve>& releves)
{
    JournalLu journal;
    journal.releves.reserve(releves.size());
    for (const auto& r : releves) {
        ajouterReleve(journal, r);
    }
    completerJournal(journal);
    return journal;
}

bool peutEtreUnJournal(std::string_view debut)
{
    if (marqueUtf8.starts_with(debut.substr(0, marqueUtf8.size()))) {
        // An editor's byte-order mark, or the start of one: the header may follow.
        debut.remove_prefix(std::min(debut.size(), marqueUtf8.size()));
    }
    const std::string_view attendu = "t_s,";
    return debut.substr(0, attendu.size()) == attendu.substr(0, std::min(debut.size(), attendu.size()));
}

LectureJournal lireJournal(std::string_view texte)
{
    LectureEnCours enCours;
    // A day's log holds 86,400 readings: one allocation, not twenty.
    enCours.lecture.journal.releves.reserve(
        std::min(maxRelevesJournal, static_cast<std::size_t>(std::count(texte.begin(), texte.end(), '\n'))));
    lireMorceau(enCours, texte);
    return finirLecture(enCours);
}

namespace {

// A fault found: the reading ends there.
bool arreter(LectureEnCours& enCours, DefautJournal quoi, std::size_t ligne)
{
    enCours.lecture = defaut(quoi, ligne);
    enCours.fini = true;
    return false;
}

// One line whole, without its line feed.
bool lireLigne(LectureEnCours& enCours, std::string_view ligne)
{
    if (!enCours.colonnes) {
        enCours.numero = 1;
        enCours.colonnes = lireEntete(sansMarqueUtf8(ligne));
        if (enCours.colonnes) {
            enCours.lecture.journal.colonneVeille = enCours.colonnes->veille >= 0;
        }
        return enCours.colonnes ? true : arreter(enCours, DefautJournal::pasUnJournal, 1);
    }
    ++enCours.numero;
    JournalLu& journal = enCours.lecture.journal;
    if (ligne == marqueEcritureImpossible) {
        // The program's own last line after a write failed: as an unreadable
        // line, it must be the last.
        enCours.illisible = enCours.numero;
        enCours.ecritureImpossible = true;
        return true;
    }
    decouper(ligne, enCours.champs);
    auto releve = lireReleve(enCours.champs, *enCours.colonnes, journal);
    // The sampler's clock never goes back: a log put together by hand, or
    // from a wall clock set back, can. As the last line, a cut's tail.
    enCours.recul = releve && !journal.releves.empty() && releve->releve.instant < journal.releves.back().instant;
    if (!releve || enCours.recul) {
        // The last line, if nothing follows: the file system's tail after a cut.
        enCours.illisible = enCours.numero;
        return true;
    }
    if (journal.releves.size() >= enCours.maxReleves) {
        return arreter(enCours, DefautJournal::tropDeReleves, enCours.numero);
    }
    if (releve->veille > 0.0) {
        journal.veilles.push_back(VeilleLue{static_cast<std::uint32_t>(journal.releves.size()), releve->veille});
    }
    ajouter(journal, releve->releve, releve->rares);
    return true;
}

}  // namespace

bool lireMorceau(LectureEnCours& enCours, std::string_view morceau)
{
    while (!enCours.fini && !morceau.empty()) {
        enCours.vide = false;
        if (enCours.illisible) {
            // Something after an unreadable line: it was not the last.
            return arreter(enCours, enCours.recul ? DefautJournal::tempsQuiRecule : DefautJournal::ligneIllisible,
                           *enCours.illisible);
        }
        const std::size_t fin = morceau.find('\n');
        const std::string_view debut = morceau.substr(0, fin);
        if (!enCours.colonnes && !peutEtreUnJournal(enCours.ligne + std::string(debut.substr(0, 11)))) {
            return arreter(enCours, DefautJournal::pasUnJournal, 1);
        }
        if (enCours.ligne.size() + debut.size() > maxLigne) {
            return arreter(enCours, enCours.colonnes ? DefautJournal::ligneIllisible : DefautJournal::pasUnJournal,
                           enCours.numero + 1);
        }
        if (fin == std::string_view::npos) {
            enCours.ligne.append(debut);
            return true;
        }
        if (enCours.ligne.empty()) {
            lireLigne(enCours, debut);  // the piece's own line: no copy
        } else {
            enCours.ligne.append(debut);
            lireLigne(enCours, enCours.ligne);
            enCours.ligne.clear();
        }
        morceau.remove_prefix(fin + 1);
    }
    return !enCours.fini;
}

LectureJournal finirLecture(LectureEnCours& enCours)
{
    if (enCours.fini) {
        return std::move(enCours.lecture);
    }
    if (enCours.vide) {
        return defaut(DefautJournal::vide, 1);
    }
    if (!enCours.colonnes) {
        // One line and no line feed: a header alone, or no log.
        return defaut(
            lireEntete(sansMarqueUtf8(enCours.ligne)) ? DefautJournal::sansReleve : DefautJournal::pasUnJournal, 1);
    }
    JournalLu& journal = enCours.lecture.journal;
    if (!enCours.ligne.empty()) {
        journal.ligneCoupee = enCours.numero + 1;  // no line feed: the power went as it was written
    } else if (enCours.illisible && enCours.ecritureImpossible) {
        journal.ecritureImpossible = enCours.illisible;
    } else if (enCours.illisible) {
        journal.ligneCoupee = enCours.illisible;  // a line feed, yet garbage: the file system's tail after a cut
    }
    if (journal.releves.empty()) {
        return defaut(DefautJournal::sansReleve, journal.ligneCoupee ? *journal.ligneCoupee : enCours.numero);
    }
    deduirePleine(journal);
    completerJournal(journal);
    return std::move(enCours.lecture);
}

namespace {

// The end of the discharge when the log runs to its last reading.
FinDecharge finSansEvenement(const JournalLu& journal)
{
    const ReleveJournal& dernier = journal.releves.back();
    if (!journal.jusqua) {
        return FinDecharge::journal;
    }
    if (dernier.pourcentage >= 0 && dernier.pourcentage <= *journal.jusqua) {
        return FinDecharge::seuil;
    }
    // The sampler's last reading comes as the load ends, a few ms after it.
    if (journal.duree && dernier.instant >= *journal.duree - 0.5) {
        return FinDecharge::duree;
    }
    return FinDecharge::arret;
}

// A read that failed: no percent, no counter.
bool lectureRatee(const JournalLu& journal, const ReleveJournal& releve)
{
    return releve.pourcentage < 0 && uniteDe(journal, releve) == Unite::aucune;
}

// Every reading counts in the same unit, but for reads that failed.
bool memeUnite(const JournalLu& journal, std::span<const ReleveJournal> releves)
{
    const auto ratee = [&journal](const ReleveJournal& x) { return lectureRatee(journal, x); };
    const auto premier = std::find_if_not(releves.begin(), releves.end(), ratee);
    const Unite unite = premier == releves.end() ? Unite::aucune : uniteDe(journal, *premier);
    return unite != Unite::aucune && std::all_of(releves.begin(), releves.end(), [&](const ReleveJournal& x) {
               return uniteDe(journal, x) == unite || ratee(x);
           });
}

// From the log's counter unit to Wh, or to Ah when the batteries count
// charge and give no voltage (second: true for Wh). Charge becomes energy at
// the voltage the measurement used when it has one, else at the mean voltage
// of the batteries that count charge.
std::pair<double, bool> facteurDe(const JournalLu& journal, std::span<const ReleveJournal> releves,
                                  const MesurePrecise& mesure)
{
    // QUIRK: a voltage that sags under load: charge becomes energy at the measurement's one voltage.
    if (std::any_of(releves.begin(), releves.end(),
                    [&journal](const ReleveJournal& x) { return uniteDe(journal, x) == Unite::energie; })) {
        return {micro, true};
    }
    if (mesure.resultat && mesure.resultat->tension) {
        return {depuisMicro(micro * *mesure.resultat->tension), true};
    }
    const auto tension = [](const ReleveJournal& x) {
        return std::isnan(x.tensionCharge) || x.tensionCharge <= 0
                   ? std::nullopt
                   : std::optional<double>(depuisMicro(x.tensionCharge));
    };
    const auto lue = [&journal](const ReleveJournal& x) { return !lectureRatee(journal, x); };
    const std::optional<Cumul> volts = cumuler(releves, lue, tension, SiAbsent::renoncer);
    if (!volts || volts->nombre == 0) {
        return {micro, false};
    }
    // The factor times the sum, then the mean: so it has always been rounded.
    return {micro * volts->somme / static_cast<double>(volts->nombre), true};
}

// Where the discharge ends, reading by reading: the lowest counter seen so
// far in the present unit, against which a rise is a charge or only noise.
struct Suivi {
    Unite unite = Unite::aucune;
    double plusBas = 0.0;
};

// What ends the discharge at reading k, if anything. A counter that rises
// ends it only beyond the gauge's noise, by the rule of the live measurement.
std::optional<FinDecharge> causeDeFin(const JournalLu& journal, std::size_t k, Suivi& suivi)
{
    const std::vector<ReleveJournal>& r = journal.releves;
    if (r[k].finNotee == FinDecharge::changees || r[k].finNotee == FinDecharge::illisible) {
        return r[k].finNotee;
    }
    if (r[k].surSecteur) {
        return FinDecharge::secteur;
    }
    if (lectureRatee(journal, r[k])) {
        // QUIRK: a read of the gauge fails now and then; a battery taken out stays unreadable.
        // A read that failed once, as the live measurement skips it; a
        // battery taken out stays unreadable.
        if (k + 1 < r.size() && !lectureRatee(journal, r[k + 1])) {
            return std::nullopt;
        }
        return FinDecharge::illisible;
    }
    const Unite unite = uniteDe(journal, r[k]);
    if (unite == Unite::aucune) {
        // Without counters the gauge tells: a percent that rises is no discharge either.
        if (k > 0 && uniteDe(journal, r[k - 1]) == Unite::aucune && r[k].pourcentage >= 0 &&
            r[k - 1].pourcentage >= 0 && r[k].pourcentage > r[k - 1].pourcentage) {
            return FinDecharge::remontee;
        }
        return std::nullopt;
    }
    const double maintenant = maintenantDe(journal, r[k]);
    if (unite != suivi.unite) {
        suivi = Suivi{unite, maintenant};
    }
    // QUIRK: a counter ticks up by a step, or recalibrates up, while discharging: noise, not a charge.
    // Without a full capacity, any rise is one.
    const double pleine = pleineDe(journal, r[k]);
    if (maintenant > suivi.plusBas && (pleine <= 0.0 || remonteeReelle(suivi.plusBas, maintenant, pleine))) {
        return FinDecharge::remontee;
    }
    suivi.plusBas = std::min(suivi.plusBas, maintenant);
    return std::nullopt;
}

}  // namespace

namespace {

// The discharge runs up to the first reading that ends it: how many
// readings it holds, and how and when it ended.
std::size_t trouverLaFin(const JournalLu& journal, AnalyseJournal& a)
{
    const std::vector<ReleveJournal>& r = journal.releves;
    std::size_t k = 0;
    std::optional<FinDecharge> cause;
    Suivi suivi;
    while (k < r.size() && !(cause = causeDeFin(journal, k, suivi))) {
        ++k;
    }
    if (cause) {
        a.fin = *cause;
        a.instantFin = r[k].instant;
    } else {
        a.fin = finSansEvenement(journal);
        a.instantFin = r.back().instant;
        // A log that could not be written further tells nothing of how the
        // discharge went on: not a machine that stopped.
        if (journal.ecritureImpossible && (a.fin == FinDecharge::arret || a.fin == FinDecharge::journal)) {
            a.fin = FinDecharge::ecriture;
        }
    }
    return k;
}

// The gauge's first and last percent, and how long the discharge lasted.
void suivreLaJauge(std::span<const ReleveJournal> decharge, AnalyseJournal& a)
{
    for (const auto& releve : decharge) {
        if (releve.pourcentage >= 0) {
            a.pourcentageFin = releve.pourcentage;
            if (!a.pourcentageDebut) {
                a.pourcentageDebut = releve.pourcentage;
            }
        }
    }
    a.dureeDecharge = decharge.back().instant - decharge.front().instant;
}

// What was used from one reading to another. A counter may creep up by less
// than the gauge's noise while on battery (a rise beyond it ends the
// discharge): nothing measurable was used, never a negative amount.
double consommeEntre(const JournalLu& journal, const ReleveJournal& premier, const ReleveJournal& dernier,
                     double facteur)
{
    return std::max(0.0, (maintenantDe(journal, premier) - maintenantDe(journal, dernier)) * facteur);
}

// What the counters say was used and is left, in Wh or Ah; false when
// their units differ along the way.
bool chiffrerCompteurs(const JournalLu& journal, std::span<const ReleveJournal> decharge, AnalyseJournal& a)
{
    if (!memeUnite(journal, decharge)) {
        return false;
    }
    const auto ratee = [&journal](const ReleveJournal& x) { return lectureRatee(journal, x); };
    const ReleveJournal& premier = *std::find_if_not(decharge.begin(), decharge.end(), ratee);
    const ReleveJournal& dernier = *std::find_if_not(decharge.rbegin(), decharge.rend(), ratee);
    a.unite = uniteDe(journal, premier);
    const auto [facteur, enEnergie] = facteurDe(journal, decharge, a.mesure);
    a.facteur = facteur;
    a.enEnergie = enEnergie;
    a.consomme = consommeEntre(journal, premier, dernier, a.facteur);
    a.restante = maintenantDe(journal, dernier) * a.facteur;
    if (pleineDe(journal, dernier) > 0.0) {
        a.pleineBrute = pleineDe(journal, dernier);
        a.pleine = a.pleineBrute * a.facteur;
    }
    return true;
}

// The largest gap between the counter and the line, over its window. Every
// reading counts: a counter that stalls for minutes, then drops at once,
// strays from the line as much as it stalled.
void ecartALaDroite(const JournalLu& journal, std::span<const ReleveJournal> decharge, AnalyseJournal& a)
{
    const Droite& d = *a.droite;
    const double volts = a.mesure.resultat->tension.value_or(0.0);
    double ecart = 0.0;
    a.instantEcart = d.debut;
    for (const auto& releve : decharge) {
        const auto compteur = compteurUnique(energieDe(journal, releve), chargeDe(journal, releve), volts);
        if (!compteur || releve.instant < d.debut || releve.instant > d.fin) {
            continue;
        }
        if (std::abs(*compteur - surLaDroite(d, releve.instant)) > ecart) {
            ecart = std::abs(*compteur - surLaDroite(d, releve.instant));
            a.instantEcart = releve.instant;
        }
    }
    a.ecartMax = 100.0 * ecart / a.pleineBrute;
}

// The same for a battery that gives its percent alone: the gap in points
// of the percent, which are points of the full charge.
void ecartAuPourcentage(std::span<const ReleveJournal> decharge, const ResultatPourcentage& p, AnalyseJournal& a)
{
    const Droite& d = p.droite;
    double ecart = 0.0;
    a.instantEcart = d.debut;
    for (const auto& releve : decharge) {
        const std::optional<int> pourcentage = pourcentageDe(releve);
        if (!pourcentage || releve.instant < d.debut || releve.instant > d.fin) {
            continue;
        }
        if (std::abs(*pourcentage - surLaDroite(d, releve.instant)) > ecart) {
            ecart = std::abs(*pourcentage - surLaDroite(d, releve.instant));
            a.instantEcart = releve.instant;
        }
    }
    a.ecartMax = ecart;
}

// QUIRK: a gauge holds its counter (at full, after unplugging) for minutes before it moves.
// The counter still at the start or the end for longer than three of its
// updates: the measured span is shorter than the log's, and why is said.
void jaugeFigee(const JournalLu& journal, std::span<const ReleveJournal> decharge, AnalyseJournal& a)
{
    const ResultatPrecis& r = *a.mesure.resultat;
    const double seuil = std::max(3.0 * r.periodeJauge, 30.0);
    const auto lue = [&journal](const ReleveJournal& x) { return !lectureRatee(journal, x); };
    const auto premier = std::find_if(decharge.begin(), decharge.end(), lue);
    const auto dernier = std::find_if(decharge.rbegin(), decharge.rend(), lue);
    if (premier == decharge.end()) {
        return;
    }
    if (r.droite.debut - premier->instant > seuil) {
        a.jaugeFigeeDebut = r.droite.debut - premier->instant;
        a.pourcentageFigeDebut = pourcentageDe(*premier);
    }
    if (dernier->instant - r.droite.fin > seuil) {
        a.jaugeFigeeFin = dernier->instant - r.droite.fin;
        a.pourcentageFigeFin = pourcentageDe(*dernier);
    }
}

}  // namespace

AnalyseJournal analyserJournal(const JournalLu& journal)
{
    AnalyseJournal a;
    const std::vector<ReleveJournal>& r = journal.releves;
    a.nombreReleves = r.size();
    a.ligneCoupee = journal.ligneCoupee;
    a.jusqua = journal.jusqua;
    a.pleineDeduite = journal.pleineDeduite;
    if (r.empty()) {
        a.mesure.refus = Refus::tropPeuDeChangements;
        return a;
    }
    a.etendue = r.back().instant - r.front().instant;
    const std::size_t k = trouverLaFin(journal, a);
    a.decharge = k;
    const std::span<const ReleveJournal> decharge(r.data(), k);

    // With no discharge at all, the precise measurement's refusal tells why
    // from the reading at fault.
    const std::size_t finMesure = k == r.size() ? k : std::max<std::size_t>(k, 1);
    // The readings as the sampler took them, each unit apart: the very
    // measurement --precis made of them live.
    a.mesure = evaluerMesure(journal, finMesure);
    if (decharge.empty()) {
        return a;
    }
    suivreLaJauge(decharge, a);
    if (a.mesure.pourcentage) {
        ecartAuPourcentage(decharge, *a.mesure.pourcentage, a);
    }
    if (!chiffrerCompteurs(journal, decharge, a) || !a.mesure.resultat) {
        return a;
    }
    a.droite = a.mesure.resultat->droite;
    jaugeFigee(journal, decharge, a);
    if (a.pleineBrute > 0.0) {
        ecartALaDroite(journal, decharge, a);
    }
    return a;
}

DechargeMesuree mesurerDecharge(int avant, int apres, double duree, const std::vector<Releve>& releves)
{
    const JournalLu journal = enJournal(releves);
    DechargeMesuree d;
    d.pourcentageDebut = avant;
    d.pourcentageFin = apres;
    d.duree = duree;
    double pleine = 0.0;
    if (memeUnite(journal, journal.releves)) {
        const auto [facteur, enEnergie] = facteurDe(journal, journal.releves, MesurePrecise{});
        d.enEnergie = enEnergie;
        d.consomme = consommeEntre(journal, journal.releves.front(), journal.releves.back(), facteur);
        pleine = pleineDe(journal, journal.releves.back()) * facteur;
        if (duree >= 1.0) {  // a blink of a run tells no power
            d.puissance = debitMoyen(*d.consomme, duree);
        }
    }
    if (d.puissance && *d.puissance > 0.0 && pleine > 0.0) {
        d.autonomie = pleine / *d.puissance * 60.0;
    } else if (avant > apres && duree > 0.0) {
        d.autonomie = duree * 100.0 / (avant - apres) / 60.0;
    }
    // Where the drain changed on the way, its phases, as the analysis finds them.
    const MesurePrecise mesure = evaluerMesure(releves);
    if (mesure.resultat && mesure.resultat->phases.size() > 1) {
        d.phases = mesure.resultat->phases;
    }
    return d;
}
