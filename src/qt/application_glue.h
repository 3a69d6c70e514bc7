// The program-wide Qt glue of the graphical program: Qt's diagnostics into the debug log, the
// translation catalogues, and the core's translation hook answered from them.
#ifndef ZORVANE_QT_APPLICATION_GLUE_H
#define ZORVANE_QT_APPLICATION_GLUE_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <string>
#include <vector>

class QApplication;
class QTranslator;

// Qt's message handler: "GUI: <message>\n" into the debug log; debug messages only when the
// category "qt" is enabled, every other kind always. Any thread.
void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg);

// The core's texts translated in the context "zorvane-core", as UTF-8. Any thread.
std::string QtTranslate(const char* psz);

// The locale to use ("de_DE"): the system's, the "language" setting over it, "-lang" over both.
QString GetLangTerritory();

// The catalogues initTranslations tries, in the order it installs them: Qt's base language and
// language from Qt's directory, then the program's from ":/translations/". A name without "_"
// gives an empty base language: its two entries have empty names and are not loaded.
struct TranslationCatalogue {
    QString name;
    QString directory;
};
std::vector<TranslationCatalogue> TranslationCatalogues(const QString& langTerritory);

// Removes the four translators, then loads and installs each catalogue that loads, the most
// specific last (consulted first). The translators stay owned by the caller.
void initTranslations(QTranslator& qtTranslatorBase, QTranslator& qtTranslator, QTranslator& translatorBase,
                      QTranslator& translator);

#endif // ZORVANE_QT_APPLICATION_GLUE_H
