/*
 * Connects Qt's messages and translations with the rest of the program. initTranslations asks
 * GetLangTerritory for the locale, turns it into four catalogue names through
 * TranslationCatalogues and loads them into the four translators by position; QtTranslate then
 * answers from whatever is installed.
 */
#include "qt/application_glue.h"

#include "util/arguments.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

void DebugMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg)
{
    Q_UNUSED(context);
    const char* category = (type == QtDebugMsg) ? "qt" : nullptr;
    if (LogCategoryEnabled(category)) WriteLogString("GUI: " + msg.toStdString() + "\n");
}

std::string QtTranslate(const char* psz)
{
    // Gives psz back unchanged when no installed catalogue translates it.
    return QCoreApplication::translate("zorvane-core", psz).toStdString();
}

QString GetLangTerritory()
{
    // A default QSettings finds its store by the organization and application names, which must be
    // set before this runs.
    QSettings settings;
    QString lang_territory = QLocale::system().name();
    const QString lang_territory_qsettings = settings.value(QStringLiteral("language"), QString()).toString();
    if (!lang_territory_qsettings.isEmpty()) lang_territory = lang_territory_qsettings;
    return QString::fromStdString(GetArgString("-lang", lang_territory.toStdString()));
}

std::vector<TranslationCatalogue> TranslationCatalogues(const QString& langTerritory)
{
    // The last underscore splits the name: "de_DE" gives qt_de, qt_de_DE, de and de_DE; "de" has
    // none, so only qt_de and de are left to load.
    const int cut = langTerritory.lastIndexOf(QLatin1Char('_'));
    const QString lang = cut < 0 ? QString() : langTerritory.left(cut);
    const QString qtDir = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    const QString ownDir = QStringLiteral(":/translations/");
    return {{lang.isEmpty() ? QString() : QStringLiteral("qt_") + lang, qtDir},
            {QStringLiteral("qt_") + langTerritory, qtDir},
            {lang, ownDir},
            {langTerritory, ownDir}};
}

void initTranslations(QTranslator& qtTranslatorBase, QTranslator& qtTranslator, QTranslator& translatorBase,
                      QTranslator& translator)
{
    QTranslator* const translators[] = {&qtTranslatorBase, &qtTranslator, &translatorBase, &translator};
    // Taken out first, so that a repeated call neither installs a translator twice nor leaves one
    // of the former language active.
    for (QTranslator* t : translators) QCoreApplication::removeTranslator(t);

    const std::vector<TranslationCatalogue> catalogues = TranslationCatalogues(GetLangTerritory());
    for (size_t i = 0; i < catalogues.size(); ++i) {
        // An empty name would load the directory itself; it names no catalogue.
        if (catalogues[i].name.isEmpty()) continue;
        if (translators[i]->load(catalogues[i].name, catalogues[i].directory)) {
            QCoreApplication::installTranslator(translators[i]);
        }
    }
}
