// Qt's own texts (the Yes/No/OK of message boxes, the file dialog's labels) in the interface
// language, from Qt's translations (qtbase_<language>.qm) where they are installed.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QTranslator;

namespace tb {

// The qtbase file names to try for a language file's name, most specific first:
// "pt-BR" gives "qtbase_pt_BR" then "qtbase_pt".
QStringList qtBaseTranslationNames(const std::u16string& languageFile);

class QtBaseTranslation {
public:
    // folder: where Qt's translations are; empty for Qt's own translations folder.
    explicit QtBaseTranslation(QString folder = {});
    ~QtBaseTranslation();
    QtBaseTranslation(const QtBaseTranslation&) = delete;
    QtBaseTranslation& operator=(const QtBaseTranslation&) = delete;

    // Replaces the translation installed for the previous language with this language's, or
    // with none (Qt's English) when Qt has no translation for it. True when one is installed.
    bool apply(const std::u16string& languageFile);

private:
    QString folder_;
    std::unique_ptr<QTranslator> installed_;
};

} // namespace tb
