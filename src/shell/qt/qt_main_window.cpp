#include "shell/qt/qt_main_window.h"

#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/qt/browser_box.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

namespace tb {

namespace {

constexpr int kTabRowHeight = 22;

QString qs(const std::u16string& s) {
    return QString::fromStdU16String(s);
}

QFont designFont(int points, bool bold) {
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    // The design is laid out at 96 dots per inch: 8 pt is 11 pixels.
    font.setPixelSize((points * 96 + 36) / 72);
    font.setBold(bold);
    if (bold) {
        // Wine's Tahoma Bold draws hardly heavier than its regular face, so the headings would
        // not stand out. DejaVu Sans Condensed (fonts-dejavu-core, which fontconfig brings on
        // every Debian desktop) has a true bold that comes closest to Tahoma Bold's widths:
        // "Tunebeacon" at 16 pixels is 97 pixels wide against Tahoma's 96, "Not Authenticated"
        // at 19 pixels 177 against 174, 2 more than its box. 0.15 pixels less between letters
        // brings them to 113 and 175, so the headings fit the boxes the design gives them.
        font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Tahoma")});
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.15);
    }
    return font;
}

// The design's font of a label, a smaller size of it where the caption would not fit its box.
QFont fittedFont(const Component& c) {
    QFont font = designFont(c.fontPoints, c.fontBold);
    if (!c.shrinkToFit || c.width <= 0)
        return font;
    for (int points = c.fontPoints; points > 8; --points) {
        font = designFont(points, c.fontBold);
        if (QFontMetrics(font).horizontalAdvance(qs(c.caption)) <= c.width)
            return font;
    }
    return designFont(8, c.fontBold);
}

// A group box drawn as Windows draws one: the frame's top line runs through the middle of the
// title, which covers it. Fusion puts the title above the frame instead, and the contents
// are placed from the box's top as the design lays them out.
QGroupBox* designGroupBox(const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    const int half = QFontMetrics(box->font()).height() / 2;
    const QColor line = box->palette().color(QPalette::Window).darker(140);
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid %1; border-radius: 3px;"
                                      " margin-top: %2px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px;"
                                      " padding: 0 2px; background-color: palette(window); }")
                           .arg(line.name())
                           .arg(half));
    return box;
}

// A drop-down list that reports when its list closes, chosen or not. Qt closes the list
// before it takes the chosen entry, so the report waits until the event is handled and
// the selection (and the model) hold the choice.
class CloseUpComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onCloseUp;
    void hidePopup() override {
        QComboBox::hidePopup();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (onCloseUp)
                    onCloseUp();
            },
            Qt::QueuedConnection);
    }
};

// Every label shows its text as it is: titles, artists and the user's name come from the Web
// API, and Qt's automatic format would render markup in them and even load the local files an
// <img> names.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The lines of text that fit a word-wrapping label's box, the last of them cut with "…" where
// more would follow; the text as it is where all of it fits. Measured as QLabel measures it.
QString fittedLines(const QString& text, const QFont& font, const QSize& box) {
    const QFontMetrics metrics(font);
    const auto height = [&](const QString& lines) {
        return metrics.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap, lines)
            .height();
    };
    if (height(text) <= box.height())
        return text;
    // Where each line starts once wrapped, breaking where QLabel breaks.
    QString paragraphs = text;
    paragraphs.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(paragraphs, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    std::vector<std::pair<int, int>> lines; // start, length
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const auto lineText = [&](int start, int length) {
        QString part = paragraphs.mid(start, length);
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        return metrics.elidedText(part.trimmed(), Qt::ElideRight, box.width());
    };
    for (std::size_t kept = lines.size(); kept > 1; --kept) {
        QStringList shown;
        for (std::size_t i = 0; i + 1 < kept; ++i)
            shown << lineText(lines[i].first, lines[i].second);
        shown << lineText(lines[kept - 1].first, static_cast<int>(paragraphs.size()));
        const QString joined = shown.join(QLatin1Char('\n'));
        if (height(joined) <= box.height())
            return joined;
    }
    return lineText(0, static_cast<int>(paragraphs.size()));
}

// A label of the design. Text longer than the label's box is cut with "…" and shows whole in
// the tooltip; a word-wrapping label keeps the lines that fit and cuts the last. Titles and
// artists come from the Web API and the translations from the language files: either can be
// any length. The layout is given the size of the whole text, and the box it places the label
// in decides how much of it shows.
class FittedLabel : public QLabel {
public:
    FittedLabel(const QString& text, QWidget* parent) : QLabel(parent), whole_(text) {
        setTextFormat(Qt::PlainText);
        fit();
    }
    void setWholeText(const QString& text) {
        whole_ = text;
        fit();
    }
    // Cuts the text to the label's box as it is now.
    void fit() {
        const int m = margin();
        const QRect box = contentsRect().adjusted(m, m, -m, -m);
        QString shown = whole_;
        // A label not placed yet shows all of it until it is.
        if (box.width() > 0 && box.height() > 0) {
            if (wordWrap())
                shown = fittedLines(whole_, font(), box.size());
            else if (fontMetrics().horizontalAdvance(whole_) > box.width())
                shown = fontMetrics().elidedText(whole_, Qt::ElideRight, box.width());
        }
        cut_ = shown != whole_;
        setToolTip(cut_ ? whole_ : QString());
        if (text() != shown)
            setText(shown);
    }
    QSize sizeHint() const override {
        if (!cut_)
            return QLabel::sizeHint();
        QLabel whole;
        whole.setFont(font());
        whole.setTextFormat(Qt::PlainText);
        whole.setWordWrap(wordWrap());
        whole.setMargin(margin());
        whole.setText(whole_);
        return whole.sizeHint();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            fit();
    }

private:
    QString whole_;
    bool cut_ = false;
};

// An image box: the built-in picture or one that replaced it, stretched or scaled down. The
// picture is decoded and fitted when the box is shown, so the pages a start does not show
// (the profile's, the about page's logo) cost it nothing.
class ImageBox : public QLabel {
public:
    ImageBox(bool stretch, QWidget* parent) : QLabel(parent), stretch_(stretch) {
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignCenter);
    }
    void setImage(std::function<QImage()> image) {
        pending_ = std::move(image);
        if (isVisible())
            showPending();
    }

protected:
    void showEvent(QShowEvent* event) override {
        showPending();
        QLabel::showEvent(event);
    }

private:
    void showPending() {
        if (!pending_)
            return;
        const QImage image = pending_();
        pending_ = nullptr;
        if (image.isNull())
            return;
        const QSize box = size();
        QImage shown = image;
        if (stretch_)
            shown = image.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        else if (image.width() > box.width() || image.height() > box.height())
            shown = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        setPixmap(QPixmap::fromImage(shown));
    }

    bool stretch_;
    std::function<QImage()> pending_;
};

// A label's box stops short of the border of the group box it is in, keeping as much room on
// the right as it has on the left, and short of its page's edge, keeping the design's usual
// 8 pixels there. A label as wide as its text would otherwise run under them.
Rect withinFrame(const FormModel& model, const Component& c, const Placement& p,
                 const FormLayout& layout) {
    constexpr int kEdgeGap = 8;
    Rect r = p.rect;
    const auto host = layout.find(p.host);
    const int hostWidth = host == layout.end() ? kClientWidth : host->second.rect.width;
    int right = hostWidth - std::min(r.left, kEdgeGap);
    if (const Component* parent = model.find(c.parent); parent && parent->kind == Kind::GroupBox)
        if (const auto group = layout.find(parent->name); group != layout.end()) {
            const Rect& box = group->second.rect;
            right = std::min(right, box.left + box.width - (r.left - box.left));
        }
    r.width = std::max(0, std::min(r.width, right - r.left));
    return r;
}

QRect qrect(const Rect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}

// The component's picture as it is now, to be decoded when it is shown.
std::function<QImage()> imageOf(const Component& c) {
    if (c.bitmap && c.bitmap->width > 0 && c.bitmap->height > 0) {
        return [bitmap = c.bitmap] {
            QImage image(bitmap->rgba.data(), bitmap->width, bitmap->height, bitmap->width * 4,
                         QImage::Format_RGBA8888);
            return image.copy(); // detach from the bitmap's buffer
        };
    }
    return [resource = QString::fromStdString(c.resource)] {
        return QImage(QStringLiteral(":/tunebeacon/%1.png").arg(resource));
    };
}

} // namespace

QtMainWindow::QtMainWindow(TfrmMain& form) : form_(form), model_(form.model()) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(qs(kApplicationTitle));
    setFixedSize(kClientWidth, kClientHeight);
    setFont(designFont(8, false));
    build();
    model_.setListener([this](const Component& c, Change change) { update(c, change); });
    // Ctrl+Tab and Ctrl+Shift+Tab step through the pages, as on a Windows page control.
    auto step = [this](int by) {
        const int count = static_cast<int>(model_.pages().size());
        if (count > 0)
            model_.setActivePage((model_.activePage() + by + count) % count);
    };
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this), &QShortcut::activated, this,
            [step] { step(1); });
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this),
            &QShortcut::activated, this, [step] { step(-1); });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

QtMainWindow::~QtMainWindow() {
    model_.setListener(nullptr);
    // The widget's own destruction hides it, which moves the focus: a handler of this class
    // must not run on what is left of it then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

QWidget* QtMainWindow::widgetOf(const std::string& name) const {
    auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

void QtMainWindow::build() {
    for (const auto& c : model_.components()) {
        QWidget* w = create(c, containerFor(hostOf(model_, c)));
        if (!w)
            continue; // not drawn on the window
        if (w->objectName().isEmpty())
            w->setObjectName(QString::fromStdString(c.name));
        widgets_[c.name] = w;
        if (!containers_.count(c.name))
            containers_[c.name] = w;
        bindEvents(c, w);
        if (!model_.shown(c.name))
            showAsModel(c);
    }
    applyLayout();
    // Pictures are fitted to the size their box was given.
    for (const auto& c : model_.components())
        if (auto* image = dynamic_cast<ImageBox*>(widgetOf(c.name)))
            image->setImage(imageOf(c));
    applyTabOrder();
    update(model_.get("PageControl1"), Change::ItemIndex);
}

Size QtMainWindow::naturalSize(const Component& c) const {
    QWidget* w = nullptr;
    switch (c.kind) {
    case Kind::LabeledEdit:
        w = labelsOf_.at(c.name);
        break;
    case Kind::Label:
    case Kind::ComboBox:
        w = widgetOf(c.name);
        break;
    default:
        return {};
    }
    const QSize hint = w ? w->sizeHint() : QSize();
    return {hint.width(), hint.height()};
}

void QtMainWindow::applyLayout() {
    LayoutMetrics metrics;
    metrics.pageFrame = {0, kTabRowHeight, 0, 0};
    metrics.naturalSize = [this](const Component& c) { return naturalSize(c); };
    const FormLayout layout = layOut(model_, metrics);
    for (auto [name, placement] : layout) {
        const Component& c = model_.get(name);
        if (c.kind == Kind::Label && c.align == Align::None)
            placement.rect = withinFrame(model_, c, placement, layout);
        auto before = placed_.find(name);
        if (before != placed_.end() && before->second == placement)
            continue;
        if (QWidget* w = widgetOf(name))
            place(c, w, placement);
        placed_[name] = placement;
    }
}

void QtMainWindow::place(const Component& c, QWidget* w, const Placement& p) {
    switch (c.kind) {
    case Kind::PageControl:
        w->setGeometry(qrect(p.rect));
        tabRow_->setGeometry(0, 0, p.rect.width, kTabRowHeight);
        return;
    case Kind::TabSheet:
        // The stack holds the pages and gives each its own size.
        stack_->setGeometry(qrect(p.rect));
        return;
    case Kind::WebBrowser:
        static_cast<BrowserBox*>(w)->setCaptionMargin(p.content.left - p.rect.left);
        break;
    default:
        break;
    }
    w->setGeometry(qrect(p.rect));
    if (p.label)
        labelsOf_.at(c.name)->setGeometry(qrect(*p.label));
    // A hidden label has its resize event only once it is shown.
    if (auto* label = dynamic_cast<FittedLabel*>(w))
        label->fit();
}

void QtMainWindow::applyTabOrder() {
    // Tab walks the controls of each parent in their design order, not in the order they were
    // made in (on the Settings page the language list comes before the last check box).
    std::map<std::string, std::vector<const Component*>> byParent;
    for (const auto& c : model_.components())
        if (c.tabOrder >= 0)
            byParent[c.parent].push_back(&c);
    for (auto& [parent, controls] : byParent) {
        std::stable_sort(controls.begin(), controls.end(),
                         [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
        for (std::size_t i = 1; i < controls.size(); ++i)
            QWidget::setTabOrder(widgets_[controls[i - 1]->name], widgets_[controls[i]->name]);
    }
}

QWidget* QtMainWindow::containerFor(const std::string& name) const {
    auto it = containers_.find(name);
    return it == containers_.end() ? const_cast<QtMainWindow*>(this) : it->second;
}

QWidget* QtMainWindow::create(const Component& c, QWidget* parent) {
    switch (c.kind) {
    case Kind::PageControl: {
        auto* control = new QWidget(parent);
        auto* row = new QWidget(control);
        tabRow_ = row;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(2, 2, 2, 0);
        rowLayout->setSpacing(0);
        rowLayout->addStretch(1);
        stack_ = new QStackedWidget(control);
        tabs_ = new QButtonGroup(control);
        tabs_->setExclusive(true);
        containers_[c.name] = stack_;
        return control;
    }
    case Kind::TabSheet: {
        auto* page = new QWidget();
        page->setObjectName(QString::fromStdString(c.name));
        stack_->addWidget(page);
        // Tabs drawn as flat buttons: all five captions fit in the window's width.
        auto* button = new QToolButton(tabRow_);
        button->setText(qs(c.caption));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setObjectName(QString::fromStdString(c.name + "Tab"));
        button->setStyleSheet(QStringLiteral(
            "QToolButton { padding: 1px 3px; } QToolButton:checked { background: palette(light);"
            " border: 1px solid palette(mid); border-radius: 2px; }"));
        auto* layout = static_cast<QHBoxLayout*>(button->parentWidget()->layout());
        layout->insertWidget(layout->count() - 1, button);
        tabs_->addButton(button);
        connect(button, &QToolButton::clicked, this, [this, name = c.name] {
            const auto pages = model_.pages();
            for (size_t i = 0; i < pages.size(); ++i)
                if (pages[i] == name)
                    model_.setActivePage(static_cast<int>(i));
        });
        labelsOf_[c.name] = button;
        return page;
    }
    case Kind::WebBrowser: {
        auto* box = new BrowserBox(parent);
        box->setCaption(qs(c.caption));
        return box;
    }
    case Kind::Panel:
        return new QWidget(parent);
    case Kind::Image: {
        return new ImageBox(c.stretch, parent);
    }
    case Kind::Label: {
        auto* label = new FittedLabel(qs(c.caption), parent);
        if (c.fontPoints != 8 || c.fontBold)
            label->setFont(fittedFont(c));
        if (c.wordWrap) {
            // Its lines run down from the top of the box the design gives it.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        return label;
    }
    case Kind::GroupBox:
        return designGroupBox(qs(c.caption), parent);
    case Kind::LabeledEdit: {
        auto* edit = new QLineEdit(qs(c.text), parent);
        auto* label = plainLabel(qs(c.caption), parent);
        labelsOf_[c.name] = label;
        edit->setReadOnly(c.readOnly);
        if (c.digitsOnly)
            edit->installEventFilter(this);
        return edit;
    }
    case Kind::CheckBox: {
        auto* box = new QCheckBox(qs(c.caption), parent);
        box->setChecked(c.checked);
        return box;
    }
    case Kind::ComboBox: {
        auto* combo = new CloseUpComboBox(parent);
        combo->setEditable(false);
        return combo;
    }
    case Kind::Memo: {
        auto* memo = new QPlainTextEdit(parent);
        memo->setPlainText(qs([&] {
            std::u16string all;
            for (size_t i = 0; i < c.lines.size(); ++i)
                all += (i ? u"\n" : u"") + c.lines[i];
            return all;
        }()));
        memo->setReadOnly(c.readOnly);
        if (c.readOnly) {
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            QPalette p = memo->palette();
            p.setColor(QPalette::Base, p.color(QPalette::Button));
            memo->setPalette(p);
        }
        return memo;
    }
    case Kind::Button:
        return new QPushButton(qs(c.caption), parent);
    case Kind::PopupMenu:
    case Kind::MenuItem:
        return nullptr;
    }
    return new QWidget(parent);
}

void QtMainWindow::bindEvents(const Component& c, QWidget* w) {
    const std::string name = c.name;
    switch (c.kind) {
    case Kind::Button:
        connect(static_cast<QPushButton*>(w), &QPushButton::clicked, this,
                [this, name] { form_.raise(name, UiEvent::Click); });
        break;
    case Kind::CheckBox:
        // A box whose choice takes effect at once has a Click handler; the others store on
        // leaving.
        connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this, [this, name](bool on) {
            if (syncing_)
                return;
            model_.setChecked(name, on);
            form_.raise(name, UiEvent::Click);
        });
        break;
    case Kind::LabeledEdit:
        connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, this,
                [this, name](const QString& text) {
                    if (!syncing_)
                        model_.setText(name, text.toStdU16String());
                });
        connect(static_cast<QLineEdit*>(w), &QLineEdit::returnPressed, this,
                [this, name] { form_.raise(name, UiEvent::Enter); });
        break;
    case Kind::ComboBox: {
        auto* combo = static_cast<CloseUpComboBox*>(w);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, name](int index) {
            if (!syncing_)
                model_.setItemIndex(name, index);
        });
        combo->onCloseUp = [this, name] { form_.raise(name, UiEvent::CloseUp); };
        break;
    }
    default:
        break;
    }
}

void QtMainWindow::update(const Component& c, Change change) {
    auto it = widgets_.find(c.name);
    if (it == widgets_.end())
        return;
    QWidget* w = it->second;
    syncing_ = true;
    switch (change) {
    case Change::Removed:
        if (c.kind == Kind::TabSheet) {
            auto* tab = labelsOf_[c.name];
            tabs_->removeButton(static_cast<QToolButton*>(tab));
            delete tab;
            stack_->removeWidget(w);
        }
        if (c.kind == Kind::LabeledEdit)
            delete labelsOf_[c.name];
        labelsOf_.erase(c.name);
        widgets_.erase(it);
        containers_.erase(c.name);
        placed_.erase(c.name);
        delete w;
        break;
    case Change::Caption:
        if (c.kind == Kind::TabSheet)
            static_cast<QToolButton*>(labelsOf_[c.name])->setText(qs(c.caption));
        else if (c.kind == Kind::LabeledEdit)
            static_cast<QLabel*>(labelsOf_[c.name])->setText(qs(c.caption));
        else if (auto* label = dynamic_cast<FittedLabel*>(w)) {
            label->setWholeText(qs(c.caption));
            if (c.shrinkToFit)
                label->setFont(fittedFont(c));
        } else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(qs(c.caption));
        else if (auto* box = dynamic_cast<BrowserBox*>(w))
            box->setCaption(qs(c.caption));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(qs(c.caption));
        // A label is as large as its new text.
        applyLayout();
        break;
    case Change::Text:
        if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->text() != qs(c.text))
            edit->setText(qs(c.text));
        break;
    case Change::Checked:
        if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(c.checked);
        break;
    case Change::Items:
    case Change::ItemIndex:
        if (c.kind == Kind::PageControl) {
            const auto pages = model_.pages();
            if (c.itemIndex >= 0 && c.itemIndex < static_cast<int>(pages.size())) {
                stack_->setCurrentWidget(widgets_[pages[static_cast<size_t>(c.itemIndex)]]);
                static_cast<QToolButton*>(labelsOf_[pages[static_cast<size_t>(c.itemIndex)]])
                    ->setChecked(true);
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            if (change == Change::Items) {
                combo->clear();
                for (const auto& item : c.items)
                    combo->addItem(qs(item));
            }
            combo->setCurrentIndex(c.itemIndex);
        }
        break;
    case Change::LineAppended:
        static_cast<QPlainTextEdit*>(w)->appendPlainText(qs(c.lines.back()));
        break;
    case Change::Lines:
        static_cast<QPlainTextEdit*>(w)->clear();
        break;
    case Change::Picture:
        if (auto* image = dynamic_cast<ImageBox*>(w))
            image->setImage(imageOf(c));
        break;
    case Change::Selected:
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
        }
        break;
    case Change::ReadOnly:
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setReadOnly(c.readOnly);
        break;
    case Change::Visible:
        // What sits on the component follows it; the freed room goes to its neighbours.
        for (const auto& inside : model_.components())
            if (inside.name == c.name || sitsOn(model_, inside, c.name))
                showAsModel(inside);
        applyLayout();
        break;
    }
    syncing_ = false;
}

void QtMainWindow::showAsModel(const Component& c) {
    // Pages come and go with the page control's selection, not with their own flag.
    if (c.kind == Kind::TabSheet)
        return;
    const bool shown = model_.shown(c.name);
    if (QWidget* w = widgetOf(c.name))
        w->setVisible(shown);
    if (c.kind == Kind::LabeledEdit)
        labelsOf_.at(c.name)->setVisible(shown);
}

std::string QtMainWindow::componentOf(QWidget* widget) const {
    for (; widget && widget != this; widget = widget->parentWidget())
        for (const auto& [name, w] : widgets_)
            if (w == widget)
                return name;
    return {};
}

void QtMainWindow::focusChanged(QWidget* old, QWidget* now) {
    // OnExit: the focus moved from a control to another control of this window, not away
    // from the window as a whole.
    if (!old || !now || now->window() != this || old->window() != this)
        return;
    const std::string from = componentOf(old);
    if (!from.empty() && from != componentOf(now))
        form_.raise(from, UiEvent::Exit);
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Digits only from the keyboard; pasting is left alone, as the handler checks the text.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    if (!onCloseRequest || onCloseRequest())
        event->accept();
    else
        event->ignore();
}

} // namespace tb
