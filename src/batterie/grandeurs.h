#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

// The units the program moves between, in one place. The system gives its
// counters in µ-units (µWh, µAh, µV, µW); the reports speak Wh, Ah, V, W,
// joules and coulombs. Dividing by 10^6 and multiplying by 10^-6 round
// differently: each caller keeps the one it has always used, so that no
// figure moves by a bit.

constexpr double microParUnite = 1e6;
constexpr double micro = 1e-6;  // one µ-unit, as a factor
constexpr double secondesParHeure = 3600.0;
// A µWh or µAh as joules or coulombs.
constexpr double parMicroHeure = secondesParHeure * micro;

// µWh, µAh, µV or µW to Wh, Ah, V or W.
inline double depuisMicro(double valeur)
{
    return valeur / microParUnite;
}

// A charge in Ah, or in µAh, as mAh: the reports' unit for a charge
// without a voltage (and a gauge's step, µWh, as mWh).
inline double milliDepuisUnite(double valeur)
{
    return valeur * 1000.0;
}
inline double milliDepuisMicro(double valeur)
{
    return valeur / 1000.0;
}

// The one rule that turns a charge (µAh) into energy (µWh) at a voltage (µV).
inline double energieDe(double charge, double tension)
{
    return charge * tension / microParUnite;  // µAh x V = µWh
}

// A current (µA) at a voltage (µV) as a power (µW): the same rule.
inline double puissanceDuCourant(double courant, double tension)
{
    return energieDe(courant, tension);
}

// A fall per second as one per hour: µWh/s to µW, Ah/s to A.
inline double parHeure(double parSeconde)
{
    return parSeconde * secondesParHeure;
}

// The mean drain of a counter that fell by chute over duree seconds, per hour.
inline double debitMoyen(double chute, double duree)
{
    return parHeure(chute / duree);
}

// A sum and how many terms it holds: the mean is the sum over them.
struct Cumul {
    double somme = 0.0;
    std::size_t nombre = 0;
};

// What a term that the projection cannot give does to the mean: left out,
// or no mean at all.
enum class SiAbsent { passer, renoncer };

// Every element of a range counts.
inline constexpr auto tous = [](const auto&) { return true; };

// The sum of projection(x) over the elements x of the range that compte
// keeps, in their order; nullopt when a term is absent and the rule says
// renoncer. The projection gives an optional double, in whatever unit its
// caller sums (V or µV).
template <typename Plage, typename Compte, typename Projection>
std::optional<Cumul> cumuler(const Plage& plage, Compte compte, Projection projection, SiAbsent regle)
{
    Cumul cumul;
    for (const auto& element : plage) {
        if (!compte(element)) {
            continue;
        }
        const std::optional<double> valeur = projection(element);
        if (!valeur) {
            if (regle == SiAbsent::renoncer) {
                return std::nullopt;
            }
            continue;
        }
        cumul.somme += *valeur;
        ++cumul.nombre;
    }
    return cumul;
}

// The same over every element.
template <typename Plage, typename Projection>
std::optional<Cumul> cumuler(const Plage& plage, Projection projection, SiAbsent regle)
{
    return cumuler(plage, tous, projection, regle);
}

// The mean of the same: nullopt also when no term was summed.
template <typename Plage, typename Compte, typename Projection>
std::optional<double> moyenne(const Plage& plage, Compte compte, Projection projection, SiAbsent regle)
{
    const auto cumul = cumuler(plage, compte, projection, regle);
    if (!cumul || cumul->nombre == 0) {
        return std::nullopt;
    }
    return cumul->somme / static_cast<double>(cumul->nombre);
}

// The same over every element.
template <typename Plage, typename Projection>
std::optional<double> moyenne(const Plage& plage, Projection projection, SiAbsent regle)
{
    return moyenne(plage, tous, projection, regle);
}

// How a drain is named in the reports: a power (W) where the counters give
// energy, a current (A) where they give charge without a voltage. The JSON
// keys and the Prometheus series both read their names here.
struct NomsDebit {
    std::string_view grandeur;  // puissance, courant
    std::string_view symbole;   // JSON: w, a
    std::string_view unite;     // Prometheus: watts, amperes
    std::string_view cumul;     // Prometheus, what it adds up to: joules, coulombs
};

constexpr NomsDebit nomsDebit(bool enEnergie)
{
    return enEnergie ? NomsDebit{"puissance", "w", "watts", "joules"}
                     : NomsDebit{"courant", "a", "amperes", "coulombs"};
}
