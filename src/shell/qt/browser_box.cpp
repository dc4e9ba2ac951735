/*
 * Holds two labels and a borrowed view in one layout. The setters for the note, the view and the
 * result each store their change and then call showOne(), which alone decides what is visible.
 */
#include "shell/qt/browser_box.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tb {

namespace {

// Outside text, shown as it is: the note holds addresses that a user copies.
QLabel* textLabel(const QString& name, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

} // namespace

BrowserBox::BrowserBox(QWidget* parent)
    : QWidget(parent),
      caption_(textLabel(QStringLiteral("WebBrowser1Caption"), Qt::AlignLeft | Qt::AlignTop, this)),
      result_(textLabel(QStringLiteral("WebBrowser1Result"), Qt::AlignCenter, this)) {
    // A hidden child takes no room in the layout, so the one shown gets all of it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_, 1);
    layout->addWidget(result_, 1);
}

void BrowserBox::setCaption(const QString& text) {
    caption_->setText(text);
    showOne();
}

void BrowserBox::setCaptionMargin(int pixels) {
    caption_->setMargin(pixels);
}

void BrowserBox::setView(QWidget* view) {
    // Setting the same view again must not add it to the layout twice, but still clears the old
    // result.
    if (view != view_) {
        if (view_)
            layout()->removeWidget(view_);
        // A QPointer turns null when the widget is deleted elsewhere, so later tests of view_
        // never meet a dangling pointer.
        view_ = view;
        if (view_)
            static_cast<QVBoxLayout*>(layout())->addWidget(view_, 1);
    }
    result_->clear();
    showOne();
}

void BrowserBox::setResult(const QString& text) {
    if (view_) {
        // Leaving the layout does not hide a widget: it remains a child of the box and would stay
        // on screen.
        view_->hide();
        layout()->removeWidget(view_);
        view_ = nullptr;
    }
    result_->setText(text);
    showOne();
}

// A note only covers the rest: with a view set, setCaption("x") hides the view and setCaption("")
// brings it back. With everything empty, nothing shows.
void BrowserBox::showOne() {
    const bool note = !caption_->text().isEmpty();
    caption_->setVisible(note);
    if (view_)
        view_->setVisible(!note);
    result_->setVisible(!note && !view_ && !result_->text().isEmpty());
}

} // namespace tb
