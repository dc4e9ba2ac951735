// The main window's component tree as plain data. Front ends draw it and write user edits
// back into it; the core reads and changes it; the scripted front end is this model alone.
#pragma once

#include "common/bitmap.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class Kind {
    PageControl,
    TabSheet,
    WebBrowser,
    Image,
    Label,
    GroupBox,
    LabeledEdit,
    CheckBox,
    ComboBox,
    Memo,
    Panel,
    Button,
    PopupMenu, // not drawn on the window; the tray shows it
    MenuItem,
};

enum class Align { None, Client, Top, Bottom };

struct Component {
    std::string name;
    Kind kind;
    std::string parent; // empty for components placed on the window itself
    int left = 0, top = 0, width = 0, height = 0; // 0 width/height: sized by content
    Align align = Align::None;

    std::u16string caption; // label, button, check box, group, page; a labelled edit's label
    std::u16string text;    // the text of edits and of the combo box's list entry
    bool checked = false;
    std::vector<std::u16string> items; // combo box list
    int itemIndex = -1;                // combo box selection; page control: the active page
    std::vector<std::u16string> lines; // memo lines

    int fontPoints = 8;
    bool fontBold = false;
    int tabOrder = -1;
    bool readOnly = false;
    bool digitsOnly = false;
    int padding = 0; // room kept free inside the edges, around the caption
    // An image box's picture fills the box; otherwise it only shrinks to fit, in proportion.
    bool stretch = false;
    // Hidden components take no room: aligned neighbours fill it.
    bool visible = true;
    // A label's caption breaks into lines at its width instead of running past it.
    bool wordWrap = false;
    // A label's caption wider than its box is drawn in a smaller size of its font, down to
    // 8 points, so a longer text or translation shows whole.
    bool shrinkToFit = false;
    std::string resource;                 // built-in picture of an image box
    std::shared_ptr<const Bitmap> bitmap; // picture that replaced the built-in one
};

// Which part of a component changed, so a front end updates only that.
enum class Change {
    Caption,
    Text,
    Checked,
    Items,
    ItemIndex,
    LineAppended,
    Lines,
    Picture,
    Visible,
    ReadOnly,
    Removed,
    Selected // an edit takes the focus with its whole text selected, for typing over it
};

class FormModel {
public:
    using Listener = std::function<void(const Component&, Change)>;

    FormModel() = default;
    explicit FormModel(std::vector<Component> components);

    // Components in owner order: the order language apply and dump walk.
    const std::vector<Component>& components() const { return components_; }
    const Component* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }
    // Throws std::out_of_range for a name that is not (or no longer) in the tree.
    const Component& get(std::string_view name) const;

    // Removes the component and everything placed on it.
    void remove(std::string_view name);

    void setCaption(std::string_view name, std::u16string caption);
    void setText(std::string_view name, std::u16string text);
    void setChecked(std::string_view name, bool checked);
    void setItems(std::string_view name, std::vector<std::u16string> items);
    void setItemIndex(std::string_view name, int index);
    void appendLine(std::string_view name, std::u16string line);
    void clearLines(std::string_view name);
    void setBitmap(std::string_view name, std::shared_ptr<const Bitmap> bitmap);
    // A hidden component's children are hidden with it, whatever their own flag says.
    void setVisible(std::string_view name, bool visible);
    // An edit whose text can be read, selected and copied but not changed.
    void setReadOnly(std::string_view name, bool readOnly);
    // Whether the component and every component it sits on are visible.
    bool shown(std::string_view name) const;
    // Gives the edit the focus with all its text selected; the last one so chosen is kept.
    void selectText(std::string_view name);
    const std::string& textSelected() const { return textSelected_; }

    // The combo box's text: its selected entry, or empty with no selection.
    std::u16string comboText(std::string_view name) const;

    // Pages of the page control in order, and the active one.
    std::vector<std::string> pages() const;
    int activePage() const;
    void setActivePage(int index);

    // One listener: the front end that draws the model.
    void setListener(Listener listener) { listener_ = std::move(listener); }

private:
    Component& mutableGet(std::string_view name);
    void notify(const Component& c, Change change) const;

    std::vector<Component> components_;
    Listener listener_;
    std::string textSelected_;
};

} // namespace tb
