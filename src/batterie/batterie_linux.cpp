// The battery port on Linux: the kernel's power-supply class.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "batterie/batterie_linux.h"

namespace {

namespace fs = std::filesystem;

// Attribute files hold a word or a number; anything longer is not one.
constexpr std::size_t tailleMaxAttribut = 64;

constexpr const char* dossierAlimentation = "/sys/class/power_supply";

// Contents of one attribute file, trimmed; nullopt when it is missing,
// unreadable, empty, too long or not a regular file. Opened without blocking
// so that a stray FIFO or device can never hang the gauge.
std::optional<std::string> lireAttribut(const fs::path& dossier, const char* nom)
{
    // QUIRK: drivers leave attributes out, and a read can fail (EIO, ENODATA) when the gauge does not answer
    const int fd = ::open((dossier / nom).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::array<char, tailleMaxAttribut + 1> tampon{};
    std::size_t lus = 0;
    struct stat etat {};
    bool valable = ::fstat(fd, &etat) == 0 && S_ISREG(etat.st_mode);
    while (valable && lus < tampon.size()) {
        const ssize_t n = ::read(fd, tampon.data() + lus, tampon.size() - lus);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            valable = false;
        } else {
            lus += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (!valable || lus > tailleMaxAttribut) {
        return std::nullopt;
    }
    std::string_view texte(tampon.data(), lus);
    const auto debut = texte.find_first_not_of(" \t\r\n");
    if (debut == std::string_view::npos) {
        return std::nullopt;
    }
    texte = texte.substr(debut, texte.find_last_not_of(" \t\r\n") - debut + 1);
    return std::string(texte);
}

std::optional<long long> lireNombre(const fs::path& dossier, const char* nom)
{
    const auto texte = lireAttribut(dossier, nom);
    if (!texte) {
        return std::nullopt;
    }
    long long valeur = 0;
    const char* fin = texte->data() + texte->size();
    const auto [ptr, erreur] = std::from_chars(texte->data(), fin, valeur);
    // QUIRK: a numeric attribute can hold garbage (a word, -NaN): no value rather than a wrong one
    if (erreur != std::errc{} || ptr != fin) {
        return std::nullopt;
    }
    return valeur;
}

bool attributVaut(const fs::path& dossier, const char* nom, std::string_view valeur)
{
    const auto texte = lireAttribut(dossier, nom);
    return texte && *texte == valeur;
}

// Not a device's own supply: theirs say nothing of the computer's.
bool estDuSysteme(const fs::path& dossier)
{
    // QUIRK: wireless mice, keyboards and pens show up as batteries too, with scope Device
    return !attributVaut(dossier, "scope", "Device");
}

StatutBrut statutDe(const std::optional<std::string>& mot)
{
    const struct {
        const char* texte;
        StatutBrut statut;
    } statuts[] = {{"Discharging", StatutBrut::decharge},
                   {"Charging", StatutBrut::charge},
                   {"Full", StatutBrut::pleine},
                   {"Not charging", StatutBrut::enAttente}};
    const auto* trouve =
        std::find_if(std::begin(statuts), std::end(statuts), [&mot](const auto& e) { return mot == e.texte; });
    // QUIRK: some firmwares say Unknown, even while discharging: no charging state, as for any unknown word
    return trouve != std::end(statuts) ? trouve->statut : StatutBrut::inconnu;
}

CompteursBruts lireCompteurs(const fs::path& dossier, const std::string& prefixe)
{
    return CompteursBruts{lireNombre(dossier, (prefixe + "_now").c_str()),
                          lireNombre(dossier, (prefixe + "_full").c_str()),
                          lireNombre(dossier, (prefixe + "_full_design").c_str())};
}

// Each file of one system battery, once.
BatterieBrute lireBatterie(const fs::path& dossier)
{
    BatterieBrute batterie;
    batterie.cle = dossier.filename().string();
    batterie.nom = batterie.cle;
    batterie.fabricant = lireAttribut(dossier, "manufacturer");
    batterie.modele = lireAttribut(dossier, "model_name");
    batterie.serie = lireAttribut(dossier, "serial_number");
    batterie.technologie = lireAttribut(dossier, "technology");
    batterie.statut = statutDe(lireAttribut(dossier, "status"));
    batterie.capacite = lireNombre(dossier, "capacity");
    batterie.energie = lireCompteurs(dossier, "energy");
    batterie.charge = lireCompteurs(dossier, "charge");
    batterie.tension = lireNombre(dossier, "voltage_now");
    batterie.tensionMinimale = lireNombre(dossier, "voltage_min_design");
    batterie.puissance = lireNombre(dossier, "power_now");
    batterie.courant = lireNombre(dossier, "current_now");
    batterie.cycles = lireNombre(dossier, "cycle_count");
    return batterie;
}

}  // namespace

Alimentation lireAlimentationDans(const fs::path& dossier)
{
    Alimentation alimentation;
    alimentation.surSecteur = false;
    std::error_code erreur;
    for (fs::directory_iterator it(dossier, erreur), fin; !erreur && it != fin; it.increment(erreur)) {
        const fs::path& entree = it->path();
        const auto type = lireAttribut(entree, "type");
        if (!type || !estDuSysteme(entree)) {
            continue;
        }
        // QUIRK: battery directories are not always BATn (CMB0, battery, a driver's own): only the type tells
        if (*type == "Battery") {
            // QUIRK: an empty bay stays listed as a Battery, with present 0
            if (!attributVaut(entree, "present", "0")) {
                alimentation.batteries.push_back(lireBatterie(entree));
            }
        } else if (const auto enLigne = lireNombre(entree, "online"); enLigne && *enLigne != 0) {
            // QUIRK: chargers are Mains, USB, USB_PD, Wireless...; a USB-C port that negotiates its voltage says 2
            alimentation.surSecteur = true;
        }
    }
    // By name, so that every reading sees them in the same order.
    std::sort(alimentation.batteries.begin(), alimentation.batteries.end(),
              [](const BatterieBrute& a, const BatterieBrute& b) { return a.cle < b.cle; });
    return alimentation;
}

Alimentation lireAlimentation()
{
    return lireAlimentationDans(dossierAlimentation);
}
