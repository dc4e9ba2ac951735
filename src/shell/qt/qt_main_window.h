// The main window drawn from the form model. Widgets mirror the model; a user's edit goes
// into the model first, and then the core's handler for the event runs.
#pragma once

#include "shell/form_layout.h"
#include "shell/form_model.h"

#include <QWidget>

#include <functional>
#include <map>
#include <string>

class QButtonGroup;
class QStackedWidget;

namespace tb {

class TfrmMain;

class QtMainWindow : public QWidget {
public:
    explicit QtMainWindow(TfrmMain& form);
    ~QtMainWindow() override;

    // The widget drawn for a component; null for one that is not drawn.
    QWidget* widgetOf(const std::string& name) const;

    // A close request from the user or the system; decides whether the window may close.
    std::function<bool()> onCloseRequest;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void applyTabOrder();
    QWidget* create(const Component& c, QWidget* parent);
    // Moves every widget whose place changed to where the core's layout puts it.
    void applyLayout();
    void place(const Component& c, QWidget* widget, const Placement& placement);
    Size naturalSize(const Component& c) const;
    void update(const Component& c, Change change);
    // Shows or hides the component's widget as the model has it shown.
    void showAsModel(const Component& c);
    void bindEvents(const Component& c, QWidget* widget);
    void focusChanged(QWidget* old, QWidget* now);
    QWidget* containerFor(const std::string& name) const;
    std::string componentOf(QWidget* widget) const;

    TfrmMain& form_;
    FormModel& model_;
    std::map<std::string, QWidget*> widgets_;    // component -> its widget
    std::map<std::string, QWidget*> containers_; // component -> where its children go
    std::map<std::string, QWidget*> labelsOf_;   // labelled edit -> its label
    FormLayout placed_;                          // the places the widgets were given
    QWidget* tabRow_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    bool syncing_ = false; // set while the model is copied into a widget
};

} // namespace tb
