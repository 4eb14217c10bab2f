#include "examen.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "analyse.h"
#include "fichier.h"
#include "graphique.h"
#include "json.h"
#include "resultat.h"
#include "textes.h"

int lireFichier(const std::string& chemin, std::string& contenu)
{
    // Binary: a log written on Windows has CR LF, which the reading takes as they are.
    std::FILE* fichier = std::fopen(chemin.c_str(), "rb");
    if (fichier == nullptr) {
        return errno;
    }
    // Its size, when it tells one, saves copying a day's log as it grows.
    if (std::fseek(fichier, 0, SEEK_END) == 0) {
        if (const long taille = std::ftell(fichier); taille > 0) {
            contenu.reserve(static_cast<std::size_t>(taille));
        }
        std::rewind(fichier);
    }
    char morceau[65536];
    std::size_t lu = 0;
    errno = 0;
    while ((lu = std::fread(morceau, 1, sizeof morceau, fichier)) > 0) {
        contenu.append(morceau, lu);
        if (!peutEtreUnJournal(contenu)) {
            break;  // what was read tells already
        }
    }
    const int erreur = std::ferror(fichier) != 0 ? (errno != 0 ? errno : EIO) : 0;
    std::fclose(fichier);
    return erreur;
}

namespace {

// The log read and analysed, or the message and status of why not.
struct Examen {
    JournalLu journal;
    AnalyseJournal analyse;
    std::string erreur;
    Statut statut = Statut::reussi;
};

Examen examiner(const std::string& chemin)
{
    Examen examen;
    std::string contenu;
    int erreur = 0;
    try {
        erreur = lireFichier(chemin, contenu);
    } catch (const std::bad_alloc&) {
        erreur = ENOMEM;  // a file no log of ours could be
    }
    if (erreur != 0) {
        examen.erreur = messageJournalIllisible(chemin, erreur);
        examen.statut = Statut::entreeAbsente;
        return examen;
    }
    LectureJournal lecture = lireJournal(contenu);
    if (lecture.defaut != DefautJournal::aucun) {
        examen.erreur = messageDefautJournal(chemin, lecture.defaut, lecture.ligne);
        examen.statut = Statut::donnees;
        return examen;
    }
    examen.journal = std::move(lecture.journal);
    examen.analyse = analyserJournal(examen.journal);
    return examen;
}

Statut tracer(const Examen& examen, const std::string& graphique)
{
    if (const int erreur = remplacerFichier(graphique, dessinerGraphique(examen.journal, examen.analyse));
        erreur != 0) {
        std::fprintf(stderr, "%s\n", messageGraphiqueImpossible(graphique, erreur).c_str());
        return Statut::fichier;
    }
    return Statut::reussi;
}

}  // namespace

Statut examinerJournal(const Options& options, Sortie& sortie)
{
    const Examen examen = examiner(*options.analyser);
    if (examen.statut != Statut::reussi) {
        signaler(sortie, examen.erreur);
        if (options.json) {
            Resultat echec;
            echec.erreur = examen.erreur;
            echec.statut = examen.statut;
            ecrireToujours(sortie, resultatJson(echec));
        }
        return examen.statut;
    }
    // The chart first, so that the JSON tells the status it ends with.
    const Statut statut = options.graphique ? tracer(examen, *options.graphique) : Statut::reussi;
    if (options.json) {
        ecrireToujours(sortie, analyseJson(examen.analyse, statut));
    } else {
        ecrire(sortie, formaterAnalyse(examen.analyse));
    }
    return statut;
}

Statut tracerJournal(const std::string& journal, const std::string& graphique)
{
    const Examen examen = examiner(journal);
    if (examen.statut != Statut::reussi) {
        std::fprintf(stderr, "%s\n", examen.erreur.c_str());
        return examen.statut;
    }
    return tracer(examen, graphique);
}
