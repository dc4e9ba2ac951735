// Qt's own texts follow the interface language: applying a language installs Qt's translation
// for it (the region's, else the language's), in place of the previous language's.
#include "shell/frm_main.h"
#include "shell/qt/qt_translation.h"
#include "support/offscreen_window.h"
#include "support/qt_printing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tb {
namespace {

QString yesButtonText() {
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

QString installedQtTranslation(const char* name) {
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath(QLatin1String(name));
}

TEST(QtTranslation, NamesToTryForALanguageFile) {
    const struct {
        std::u16string file;
        QStringList names;
    } cases[] = {
        {u"de-DE", {"qtbase_de_DE", "qtbase_de"}},
        {u"pt-BR", {"qtbase_pt_BR", "qtbase_pt"}},
        {u"es-ES.ini", {"qtbase_es_ES", "qtbase_es"}},
        {u"fr", {"qtbase_fr"}},
        {u"", {}},
        // A name that would reach out of the translations folder is no language.
        {u"../../tmp/de-DE", {}},
        {u"..\\de-DE", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtBaseTranslationNames(c.file), c.names)
            << QString::fromStdU16String(c.file).toStdString();
}

TEST(QtTranslation, MessageBoxButtonsFollowTheLanguageTheWindowApplies) {
    if (!QFileInfo::exists(installedQtTranslation("qtbase_de.qm")))
        GTEST_SKIP() << "Qt's German translation is not installed (qt6-translations-l10n)";
    OffscreenWindow window;
    // There is no qtbase_de_DE.qm: the language's own file stands in for the region's.
    window.form->SetLanguage(u"de-DE");
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Ja"));

    if (QFileInfo::exists(installedQtTranslation("qtbase_pt_BR.qm"))) {
        window.form->SetLanguage(u"pt-BR");
        EXPECT_EQ(yesButtonText(), QStringLiteral("&Sim"));
    }
    // English has no translation: the previous language's is gone, not left in place.
    window.form->SetLanguage(u"en-US");
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Yes"));
    window.form->SetLanguage(u"de-DE");
    window.form->SetLanguage(u"xx-YY");
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Yes"));
}

TEST(QtTranslation, TheRegionsFileComesBeforeTheLanguagesAndTheLastOneGoesWithIt) {
    const QString german = installedQtTranslation("qtbase_de.qm");
    if (!QFileInfo::exists(german))
        GTEST_SKIP() << "Qt's German translation is not installed (qt6-translations-l10n)";
    offscreenApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The German file under the Austrian name only: found for de-AT, not for de-DE.
    ASSERT_TRUE(QFile::copy(german, folder.filePath("qtbase_de_AT.qm")));
    {
        QtBaseTranslation translation(folder.path());
        EXPECT_FALSE(translation.apply(u"de-DE"));
        EXPECT_EQ(yesButtonText(), QStringLiteral("&Yes"));
        EXPECT_TRUE(translation.apply(u"de-AT"));
        EXPECT_EQ(yesButtonText(), QStringLiteral("&Ja"));
    }
    EXPECT_EQ(yesButtonText(), QStringLiteral("&Yes"));
}

} // namespace
} // namespace tb
