// Fuzzes the wear history's reader and everything made of what it reads:
// any bytes in, a reading or a fault with its line out, never a crash; a
// file read in pieces reads as it does whole; the report, its JSON and its
// chart are made of whatever was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mesure/historique.h"
#include "mesure/usure.h"
#include "rapport/usure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille)
{
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    const LectureHistorique entiere = lireHistorique(texte);
    LectureHistoriqueEnCours enCours;
    for (std::size_t debut = 0; debut < texte.size(); debut += 7) {
        if (!lireMorceauHistorique(enCours, texte.substr(debut, 7))) {
            break;
        }
    }
    const LectureHistorique parMorceaux = finirLectureHistorique(enCours);
    if (entiere.defaut != parMorceaux.defaut || entiere.ligne != parMorceaux.ligne ||
        entiere.mesures.size() != parMorceaux.mesures.size()) {
        std::abort();
    }
    if (entiere.defaut == DefautHistorique::aucun) {
        const auto usures = analyserUsure(entiere.mesures);
        if (formaterUsure(usures).empty() != usures.empty()) {
            std::abort();
        }
        usureJson(usures, Statut::reussi);
        dessinerUsure(usures);
    }
    return 0;
}
