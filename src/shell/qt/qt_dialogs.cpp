#include "shell/qt/qt_dialogs.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace tb {

namespace {

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

// Modal to the main window alone, as a Windows message box is to its owner: the tray icon and
// its menu stay live while a box is open, so the window can still be shown from the tray.
// Without an owner Qt makes the box modal to the whole program.
void modalToOwner(QDialog& box) {
    box.setWindowModality(Qt::WindowModal);
}

// A report may carry a file's name or a message from outside: shown as text, never as markup.
void asItIs(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
}

// Qt centres a dialog over its parent's geometry even while that parent is hidden and has
// never been placed, which puts a box shown at start or from the tray in the screen's
// top-left corner. A box goes over the window while the window is on the screen, else over
// the middle of the screen. The box knows its size only once it is being shown.
template <class Dialog> class Centred : public Dialog {
public:
    using Dialog::Dialog;

protected:
    void showEvent(QShowEvent* event) override {
        Dialog::showEvent(event);
        QWidget* owner = this->parentWidget();
        QRect area;
        if (owner && owner->isVisible()) {
            area = owner->frameGeometry();
        } else {
            QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
            if (!screen)
                return;
            area = screen->availableGeometry();
        }
        QRect frame = this->frameGeometry();
        frame.moveCenter(area.center());
        this->move(frame.topLeft());
    }
};

using MessageBox = Centred<QMessageBox>;

// A Yes/No question has no Cancel: Escape and the title-bar close do nothing. Left to
// itself QMessageBox would make No the escape button and answer No to both.
class QuestionBox : public MessageBox {
public:
    using MessageBox::MessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel))
            return;
        MessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

void QtDialogs::errorReport(const std::u16string& text, const std::u16string& caption) {
    MessageBox box(QMessageBox::Critical, qs(caption), qs(text), QMessageBox::Ok, owner_);
    asItIs(box);
    modalToOwner(box);
    box.exec();
}

void QtDialogs::styleFailure(const std::u16string& text) {
    MessageBox box(QMessageBox::Critical, qs(title_), qs(text), QMessageBox::Close, owner_);
    asItIs(box);
    modalToOwner(box);
    box.exec();
}

bool QtDialogs::askYesNo(const std::u16string& text, const std::u16string& caption) {
    QuestionBox box(QMessageBox::Question, qs(caption), qs(text),
                    QMessageBox::Yes | QMessageBox::No, owner_);
    asItIs(box);
    modalToOwner(box);
    // Only a button answers. The box ends without one only when the program is ending.
    box.exec();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

void QtDialogs::warning(const std::u16string& text, const std::u16string& caption) {
    MessageBox box(QMessageBox::Warning, qs(caption), qs(text), QMessageBox::Ok, owner_);
    asItIs(box);
    modalToOwner(box);
    box.exec();
}

bool QtDialogs::inputQuery(const std::u16string& caption, const std::u16string& prompt,
                           std::u16string& value) {
    Centred<QInputDialog> dialog(owner_);
    modalToOwner(dialog);
    dialog.setWindowTitle(qs(caption));
    dialog.setLabelText(qs(prompt));
    dialog.setTextValue(QString());
    dialog.setInputMode(QInputDialog::TextInput);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue().toStdU16String();
    return true;
}

bool QtDialogs::chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                               const std::u16string& extension, std::u16string& path) {
    QFileDialog dialog(owner_, qs(caption), qs(path));
    modalToOwner(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(qs(extension));
    dialog.setNameFilters({qs(filter), QStringLiteral("*")});
    if (!path.empty())
        dialog.selectFile(qs(path));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().front().toStdU16String();
    return true;
}

} // namespace tb
