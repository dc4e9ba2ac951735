#include "shell/qt/qt_dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tb {

namespace {
QString qs(const std::u16string& s) { return QString::fromStdU16String(s); }
} // namespace

void QtDialogs::errorReport(const std::u16string& text, const std::u16string& caption) {
    QMessageBox box(QMessageBox::Critical, qs(caption), qs(text), QMessageBox::Ok, owner_);
    box.exec();
}

void QtDialogs::styleFailure(const std::u16string& text) {
    QMessageBox box(QMessageBox::Critical, qs(title_), qs(text), QMessageBox::Close, owner_);
    box.exec();
}

bool QtDialogs::askYesNo(const std::u16string& text, const std::u16string& caption) {
    QMessageBox box(QMessageBox::Question, qs(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    // No Cancel: Escape and the title-bar close must not answer the question.
    box.setEscapeButton(static_cast<QAbstractButton*>(nullptr));
    for (;;) {
        box.exec();
        if (box.clickedButton() == box.button(QMessageBox::Yes))
            return true;
        if (box.clickedButton() == box.button(QMessageBox::No))
            return false;
    }
}

void QtDialogs::warning(const std::u16string& text, const std::u16string& caption) {
    QMessageBox box(QMessageBox::Warning, qs(caption), qs(text), QMessageBox::Ok, owner_);
    box.exec();
}

bool QtDialogs::inputQuery(const std::u16string& caption, const std::u16string& prompt,
                           std::u16string& value) {
    QInputDialog dialog(owner_);
    dialog.setWindowTitle(qs(caption));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(QString());
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue().toStdU16String();
    return true;
}

} // namespace tb
