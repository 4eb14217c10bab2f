// Fuzzes the log's reader and everything --analyser and --comparer make of
// what it reads: any bytes in, a log or a fault with its line out, never a
// crash; a log read in pieces reads as it does whole; the report, its JSON,
// its chart and a comparison with itself are made of whatever was read.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mesure/analyse.h"
#include "mesure/comparaison.h"
#include "rapport/analyse.h"
#include "rapport/comparaison.h"
#include "rapport/graphique.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille)
{
    const std::string_view texte(reinterpret_cast<const char*>(octets), taille);
    const LectureJournal entiere = lireJournal(texte);
    LectureEnCours enCours;
    for (std::size_t debut = 0; debut < texte.size(); debut += 7) {
        if (!lireMorceau(enCours, texte.substr(debut, 7))) {
            break;
        }
    }
    const LectureJournal parMorceaux = finirLecture(enCours);
    if (entiere.defaut != parMorceaux.defaut || entiere.ligne != parMorceaux.ligne ||
        entiere.journal.releves.size() != parMorceaux.journal.releves.size()) {
        std::abort();
    }
    if (entiere.defaut != DefautJournal::aucun) {
        return 0;
    }
    const AnalyseJournal analyse = analyserJournal(entiere.journal);
    if (formaterAnalyse(analyse).empty()) {
        std::abort();
    }
    analyseJson(analyse, Statut::reussi);
    dessinerGraphique(entiere.journal, analyse);
    if (peutComparer(analyse, analyse) == RefusComparaison::aucun) {
        const Comparaison comparaison = comparer(analyse, "a.csv", analyse, "b.csv");
        formaterComparaison(comparaison);
        comparaisonJson(comparaison, Statut::reussi);
        dessinerComparaison(entiere.journal, analyse, entiere.journal, analyse, comparaison);
    }
    return 0;
}
