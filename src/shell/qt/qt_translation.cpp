/*
 * Keeps at most one qtbase translator installed: apply() drops the previous one, derives candidate
 * names from the language file's name and installs the first that loads from the folder.
 */
#include "shell/qt/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace tb {

QStringList qtBaseTranslationNames(const std::u16string& languageFile) {
    QString language = QString::fromStdU16String(languageFile);
    // A name as listed ("de-DE") or as a file ("de-DE.ini").
    if (language.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        language.chop(4);
    language.replace(QLatin1Char('-'), QLatin1Char('_'));
    QStringList names;
    // ".ini" alone ends up empty here. Refusing separators keeps the paths apply() builds directly
    // inside the folder.
    if (language.isEmpty() || language.contains(QLatin1Char('/')) ||
        language.contains(QLatin1Char('\\')))
        return names;
    names << QLatin1String("qtbase_") + language;
    // Cuts at the first underscore: "zh-Hans-CN" gives "qtbase_zh_Hans_CN", then "qtbase_zh", with
    // no "qtbase_zh_Hans" between. A leading underscore adds no second name.
    if (const auto cut = language.indexOf(QLatin1Char('_')); cut > 0)
        names << QLatin1String("qtbase_") + language.left(cut);
    return names;
}

QtBaseTranslation::QtBaseTranslation(QString folder)
    : folder_(folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                               : std::move(folder)) {}

QtBaseTranslation::~QtBaseTranslation() {
    if (installed_)
        QCoreApplication::removeTranslator(installed_.get());
}

bool QtBaseTranslation::apply(const std::u16string& languageFile) {
    // Removed before the search, so a language without a match doesn't keep the previous
    // language's texts.
    if (installed_) {
        QCoreApplication::removeTranslator(installed_.get());
        installed_.reset();
    }
    for (const QString& name : qtBaseTranslationNames(languageFile)) {
        // The exact file only: QTranslator's own fallbacks would go on to other names.
        const QString path = QDir(folder_).filePath(name + QLatin1String(".qm"));
        if (!QFileInfo::exists(path))
            continue;
        auto translator = std::make_unique<QTranslator>();
        // The application doesn't take ownership; a translator failing either step is freed here
        // and the next name tried.
        if (translator->load(path) && QCoreApplication::installTranslator(translator.get())) {
            installed_ = std::move(translator);
            return true;
        }
    }
    return false;
}

} // namespace tb
