// The wear report (--usure), as text and as JSON.
#include "rapport/usure.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <iterator>

#include "mesure/historique.h"
#include "rapport/json_commun.h"
#include "rapport/unites.h"

namespace {

using nlohmann::json;

// Index 0 is January; moisEnLettres subtracts one from chrono's 1-based month, and at() throws
// rather than reading past the twelfth name.
constexpr std::array<const char*, 12> nomsMois = {"janvier", "fevrier", "mars",      "avril",   "mai",      "juin",
                                                  "juillet", "aout",    "septembre", "octobre", "novembre", "decembre"};

std::chrono::year_month_day dateDe(std::int64_t instant)
{
    using namespace std::chrono;
    // floor rounds toward the earlier day, so instants before 1970 still fall on the right
    // calendar day; the date is in UTC.
    return year_month_day{floor<days>(sys_seconds{seconds{instant}})};
}

// "142 mesures sur 11 mois": days under two months, months beyond.
std::string etendue(const UsureBatterie& u)
{
    // Span between first and last reading in days, from timestamps in seconds.
    const double jours = static_cast<double>(u.fin - u.debut) / 86400.0;
    // A single reading has no span, so it shows "(1 mesure)" followed by its cycles when known.
    std::string texte = std::to_string(u.mesures) + (u.mesures > 1 ? " mesures" : " mesure");
    if (u.mesures > 1) {
        // Rounded to whole days: 0.4 day gives "moins d'un jour", while 59.6 days rounds to 60 and
        // switches to months, 60 / 30.4375 giving "2 mois".
        const long long j = std::llround(jours);
        if (j < 1) {
            texte += " sur moins d'un jour";
        } else if (j < 60) {
            texte += " sur " + std::to_string(j) + (j > 1 ? " jours" : " jour");
        } else {
            // 30.4375 is 365.25 days divided by 12.
            texte += " sur " + std::to_string(std::llround(jours / 30.4375)) + " mois";
        }
    }
    if (u.cycles) {
        texte += ", " + std::to_string(*u.cycles) + (*u.cycles > 1 ? " cycles" : " cycle");
    }
    return "(" + texte + ")";
}

std::string rythme(const UsureBatterie& u)
{
    // Half the width of the interval from perteMin to perteMax: 3.3 to 4.9 gives "plus ou moins
    // 0,8 %".
    const double demi = (u.perteMax - u.perteMin) / 2.0;
    // The sign is taken from the pace rounded to the one decimal shown, so a pace from -0.05
    // (exclusive) up to 0 reads "perd 0,0 %" rather than "gagne 0,0 %".
    const bool perd = std::round(u.perte * 10.0) >= 0.0;
    return (perd ? "perd " : "gagne ") + decimal(std::abs(u.perte), 1) + " % par an a plus ou moins " +
           decimal(demi, 1) + " %";
}

std::string ligneSante(const UsureBatterie& u)
{
    const std::string nom = propre(u.batterie);
    std::string texte = nom + " : ";
    texte += u.origine ? decimal(u.sante, 1) + " % de la capacite d'origine"
                       : "capacite d'origine inconnue, " + reserveMicro(static_cast<double>(u.pleine), !u.enCharge) +
                             " a pleine charge";
    texte += ", ";
    texte += u.tendance ? rythme(u) : "historique trop court pour une tendance";
    return texte + " " + etendue(u) + "\n";
}

// When it reaches 80 %, where there is a trend and a design capacity.
std::string ligne80(const UsureBatterie& u)
{
    const std::string nom = propre(u.batterie) + " : ";
    // No line at all without a trend or a design capacity; the empty string leaves nothing in
    // formaterUsure's text.
    if (!u.tendance || !u.origine) {
        return "";
    }
    // At or under 80 % the threshold is already past, checked before any date.
    if (u.sante <= 80.0) {
        return nom + "deja sous 80 % de la capacite d'origine\n";
    }
    if (!u.date80) {
        // With no date, a positive loss means the decline is too slow to date; otherwise there is
        // no decline at all.
        return nom +
               (u.perte > 0.0 ? "baisse trop lente pour dater les 80 %" : "aucune baisse, pas de date pour 80 %") +
               " au rythme actuel\n";
    }
    // With no late bound, the slowest pace in the interval never reaches 80 %, so only the early
    // bound is given.
    const std::string bornes = u.date80Tard
                                   ? "entre " + moisEnLettres(*u.date80Tot) + " et " + moisEnLettres(*u.date80Tard)
                                   : "pas avant " + moisEnLettres(*u.date80Tot) + ", peut-etre jamais";
    return nom + "80 % vers " + moisEnLettres(*u.date80) + " (" + bornes + ") au rythme actuel\n";
}

std::string statutDe(const UsureBatterie& u)
{
    // The tests follow the same order as ligneSante and ligne80, so the JSON status matches the
    // text lines: trend, design capacity, 80 % reached, date, late bound.
    if (!u.tendance) {
        return "trop_court";
    }
    if (!u.origine) {
        return "sans_origine";
    }
    if (u.sante <= 80.0) {
        return "sous_80";
    }
    if (!u.date80) {
        return "sans_baisse";
    }
    return u.date80Tard ? "date" : "date_sans_borne_tard";
}

json jourJson(const std::optional<std::int64_t>& instant)
{
    // Keeps the first ten characters of horodatageUtc's text as the day; an absent instant gives
    // null.
    return instant ? json(horodatageUtc(*instant).substr(0, 10)) : json(nullptr);
}

json batterieJson(const UsureBatterie& u)
{
    // Without a trend the slopes are null rather than a meaningless number.
    const auto siTendance = [&u](double valeur) { return u.tendance ? json(valeur) : json(nullptr); };
    // Names and serial go through utf8Lisible, so the JSON stays valid UTF-8 whatever bytes the
    // system gave; "reference" tells whether percentages are against the design capacity or the
    // first reading.
    return json{
        {"batterie", utf8Lisible(u.batterie)},
        {"serie", u.serie.empty() ? json(nullptr) : json(utf8Lisible(u.serie))},
        {"unite", u.enCharge ? "uah" : "uwh"},
        {"pleine", u.pleine},
        {"origine", enJson(u.origine)},
        {"reference", u.origine ? "origine" : "premiere_mesure"},
        {"sante_pct", u.origine ? json(u.sante) : json(nullptr)},
        {"perte_pct_par_an", siTendance(u.perte)},
        {"perte_min_pct_par_an", siTendance(u.perteMin)},
        {"perte_max_pct_par_an", siTendance(u.perteMax)},
        {"mesures", u.mesures},
        {"debut", horodatageUtc(u.debut)},
        {"fin", horodatageUtc(u.fin)},
        {"jours", static_cast<double>(u.fin - u.debut) / 86400.0},
        {"cycles", enJson(u.cycles)},
        {"sauts", u.tendance ? json(u.sauts) : json(nullptr)},
        {"date_80_pct", jourJson(u.date80)},
        {"date_80_pct_tot", jourJson(u.date80Tot)},
        {"date_80_pct_tard", jourJson(u.date80Tard)},
        {"remplacee_le", jourJson(u.remplaceeLe)},
        {"statut", statutDe(u)},
    };
}

}  // namespace

std::string moisEnLettres(std::int64_t instant)
{
    const auto date = dateDe(instant);
    // The chrono month is 1-based: March, month 3, takes index 2, "mars".
    return std::string(nomsMois.at(static_cast<unsigned>(date.month()) - 1)) + " " +
           std::to_string(static_cast<int>(date.year()));
}

std::string jourEnLettres(std::int64_t instant)
{
    const auto jour = static_cast<unsigned>(dateDe(instant).day());
    // Only the first of the month is "1er"; other days are plain numbers, "4 mai 2026".
    return (jour == 1 ? std::string("1er") : std::to_string(jour)) + " " + moisEnLettres(instant);
}

std::string formaterUsure(const std::vector<UsureBatterie>& usures)
{
    std::string texte;
    for (const UsureBatterie& u : usures) {
        // A replacement is stated before the health line, since the figures that follow cover only
        // the new battery.
        if (u.remplaceeLe) {
            texte += propre(u.batterie) + " : batterie remplacee le " + jourEnLettres(*u.remplaceeLe) +
                     ", les chiffres ne portent que sur la nouvelle\n";
        }
        texte += ligneSante(u) + ligne80(u);
    }
    return texte;
}

std::string usureJson(const std::vector<UsureBatterie>& usures, Statut statut)
{
    json batteries = json::array();
    // One object per battery, in the order given.
    std::transform(usures.begin(), usures.end(), std::back_inserter(batteries), batterieJson);
    return ligneJson(json{{"batteries", batteries}, {"statut", enEntier(statut)}});
}
