// WebBrowser1 in the Qt window: the part of the Authenticate page where the sign-in page
// shows. One thing fills it at a time, and that one takes all of its room: the core's note
// while there is one (why no browser shows here, how to register the program), else the
// embedded browser's view while it has a page, else what the last sign-in's page said once
// the view has gone. Each sign-in replaces what the one before it left.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace tb {

class BrowserBox : public QWidget {
public:
    explicit BrowserBox(QWidget* parent = nullptr);

    // The core's note, word-wrapped over the box; empty when there is none.
    void setCaption(const QString& text);
    void setCaptionMargin(int pixels);

    // The embedded browser's view, made a child of this box, for the page about to load.
    // What an earlier sign-in's page said goes.
    void setView(QWidget* view);
    // The view is going: the text its last page showed stays in its place.
    void setResult(const QString& text);

private:
    void showOne();

    QLabel* caption_;
    QPointer<QWidget> view_;
    QLabel* result_;
};

} // namespace tb
