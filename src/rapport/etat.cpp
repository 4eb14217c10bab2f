// The batteries' state (--etat), as text and as JSON.
#include "rapport/etat.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "batterie/batteries.h"
#include "batterie/grandeurs.h"
#include "rapport/json_commun.h"
#include "rapport/unites.h"

namespace {

using nlohmann::json;

// A battery's status: a stable word for scripts (null when unknown) and the
// report's words (the line left out when unknown).
struct LibelleStatut {
    // Lookup key matched by libelleStatut.
    EtatCharge statut;
    // Word written to JSON.
    const char* mot;
    // Words printed on the Statut line.
    const char* libelle;
};

// Only these four states have entries; any other EtatCharge finds none, so the text leaves out the
// Statut line and the JSON writes null.
constexpr LibelleStatut libellesStatut[] = {
    {EtatCharge::decharge, "en_decharge", "en decharge"},
    {EtatCharge::charge, "en_charge", "en charge"},
    {EtatCharge::pleine, "pleine", "pleine"},
    {EtatCharge::enAttente, "en_attente", "en attente (branchee, ne se charge pas)"},
};

// Linear search in the static table; the returned pointer stays valid for the program's life.
const LibelleStatut* libelleStatut(EtatCharge statut)
{
    const auto* const l = std::find_if(std::begin(libellesStatut), std::end(libellesStatut),
                                       [statut](const LibelleStatut& l) { return l.statut == statut; });
    return l == std::end(libellesStatut) ? nullptr : l;
}

// One line per known field, in a fixed order; an absent optional adds nothing, so a battery with
// no known field gives an empty block.
std::string ficheBatterie(const FicheBatterie& f)
{
    std::string texte;
    const auto ligne = [&texte](const char* nom, const std::string& valeur) {
        texte += std::string(nom) + " : " + valeur + "\n";
    };
    const auto chaine = [&ligne](const char* nom, const std::optional<std::string>& valeur) {
        if (valeur) {
            // Strings from the system go through propre before they are printed.
            ligne(nom, propre(*valeur));
        }
    };
    const auto capacite = [&ligne, &f](const char* nom, const std::optional<long long>& valeur) {
        if (valeur) {
            // The flag is true when the battery counts in energy (µWh) and false in charge (µAh),
            // the same split ficheJson makes between its keys.
            ligne(nom, reserveMicro(static_cast<double>(*valeur), !f.enCharge));
        }
    };
    chaine("Nom", f.nom);
    chaine("Fabricant", f.fabricant);
    chaine("Modele", f.modele);
    chaine("Numero de serie", f.serie);
    chaine("Technologie", f.technologie);
    if (const LibelleStatut* statut = libelleStatut(f.statut)) {
        ligne("Statut", statut->libelle);
    }
    if (f.pourcentage) {
        ligne("Pourcentage", std::to_string(*f.pourcentage) + " %");
    }
    capacite("Capacite restante", f.maintenant);
    capacite("Capacite a pleine charge", f.pleine);
    capacite("Capacite d'origine", f.origine);
    // Health is shown as an integer here, while the JSON keeps one decimal.
    if (const auto s = sante(f)) {
        ligne("Sante", entier(*s) + " %");
    }
    if (f.cycles) {
        ligne("Cycles", std::to_string(*f.cycles));
    }
    if (f.tension) {
        // Voltage arrives in microvolts and is printed in volts to two decimals.
        ligne("Tension", decimal(depuisMicro(static_cast<double>(*f.tension)), 2) + " V");
    }
    if (f.puissance) {
        ligne("Puissance", debit(depuisMicro(static_cast<double>(*f.puissance)), true));
    }
    return texte;
}

// A string from the system, its bytes that are not UTF-8 written \xFF: two
// batteries told apart by them keep two names.
json lisible(const std::optional<std::string>& texte)
{
    return texte ? json(utf8Lisible(*texte)) : json(nullptr);
}

// In the order doc/formats.md lists them, for the people who read it too.
nlohmann::ordered_json ficheJson(const FicheBatterie& f)
{
    // Each counter under its unit's names, null under the other's.
    const auto en = [&f](bool enCharge, const std::optional<long long>& valeur) {
        // A counter lands under only one unit's key: for a battery counting in µAh, charge_uah
        // holds the value and energie_uwh is null.
        return f.enCharge == enCharge ? enJson(valeur) : json(nullptr);
    };
    const auto s = sante(f);
    const LibelleStatut* statut = libelleStatut(f.statut);
    // sante_pct rounds to one decimal: 87.46 becomes 874.6, rounds to 875, then 87.5.
    return nlohmann::ordered_json{
        {"nom", lisible(f.nom)},
        {"fabricant", lisible(f.fabricant)},
        {"modele", lisible(f.modele)},
        {"serie", lisible(f.serie)},
        {"technologie", lisible(f.technologie)},
        {"statut", statut != nullptr ? json(statut->mot) : json(nullptr)},
        {"pourcentage", enJson(f.pourcentage)},
        {"energie_uwh", en(false, f.maintenant)},
        {"pleine_uwh", en(false, f.pleine)},
        {"origine_uwh", en(false, f.origine)},
        {"charge_uah", en(true, f.maintenant)},
        {"pleine_uah", en(true, f.pleine)},
        {"origine_uah", en(true, f.origine)},
        // One decimal: the counters are no finer than that.
        {"sante_pct", s ? json(std::round(*s * 10.0) / 10.0) : json(nullptr)},
        {"cycles", enJson(f.cycles)},
        {"tension_uv", enJson(f.tension)},
        {"puissance_uw", enJson(f.puissance)},
    };
}

}  // namespace

std::string formaterEtat(const EtatAlimentation& etat)
{
    // With no battery the result is empty, with not even the charger line.
    if (etat.batteries.empty()) {
        return {};
    }
    std::vector<std::string> blocs(etat.batteries.size());
    std::transform(etat.batteries.begin(), etat.batteries.end(), blocs.begin(), ficheBatterie);
    // Totals appear only with two or more batteries; each missing total is skipped, and a block
    // left empty is dropped when the blocks are joined.
    if (etat.batteries.size() > 1) {
        // In Wh whatever each battery counts in.
        const TotalEnergie total = totaliser(etat.batteries);
        const std::pair<const char*, std::optional<double>> lignes[] = {
            {"Capacite restante totale", total.maintenant},
            {"Capacite totale a pleine charge", total.pleine},
            {"Capacite totale d'origine", total.origine},
        };
        std::string bloc;
        for (const auto& [nom, valeur] : lignes) {
            if (valeur) {
                // Totals are always printed as energy, whatever unit each battery counts in.
                bloc += std::string(nom) + " : " + reserveMicro(*valeur, true) + "\n";
            }
        }
        blocs.push_back(bloc);
    }
    // The charger line appears only when the mains state is known.
    if (etat.surSecteur) {
        blocs.emplace_back(*etat.surSecteur ? "Secteur : branche\n" : "Secteur : debranche\n");
    }
    // One blank line between blocks.
    std::string texte;
    // Empty blocks are skipped, so the blank line falls only between printed blocks: a battery, an
    // empty total and the charger give two blocks with one blank line.
    for (const std::string& bloc : blocs) {
        if (!bloc.empty()) {
            texte += (texte.empty() ? "" : "\n") + bloc;
        }
    }
    return texte;
}

std::string etatJson(const EtatAlimentation& etat)
{
    // The array starts empty, so with no battery the key holds [] rather than null.
    nlohmann::ordered_json batteries = nlohmann::ordered_json::array();
    std::transform(etat.batteries.begin(), etat.batteries.end(), std::back_inserter(batteries), ficheJson);
    // ordered_json keeps the keys in insertion order: version, secteur, then batteries.
    const nlohmann::ordered_json objet{
        {"version", AUTONOMIE_VERSION}, {"secteur", enJson(etat.surSecteur)}, {"batteries", batteries}};
    return ligneJson(objet);
}
