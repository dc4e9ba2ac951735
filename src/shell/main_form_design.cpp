#include "shell/main_form_design.h"

namespace tb {

namespace {

Component make(std::string name, Kind kind, std::string parent, int left, int top, int width,
               int height, std::u16string caption = {}) {
    Component c{};
    c.name = std::move(name);
    c.kind = kind;
    c.parent = std::move(parent);
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
    c.caption = std::move(caption);
    return c;
}

Component aligned(std::string name, Kind kind, std::string parent, Align align, int height = 0) {
    Component c = make(std::move(name), kind, std::move(parent), 0, 0, 0, height);
    c.align = align;
    return c;
}

} // namespace

std::vector<Component> mainFormDesign() {
    std::vector<Component> v;
    auto pageControl = aligned("PageControl1", Kind::PageControl, "", Align::Client);
    pageControl.itemIndex = 3; // the About page is active at start
    v.push_back(pageControl);

    auto page = [&](std::string name, std::u16string caption) {
        auto p = aligned(std::move(name), Kind::TabSheet, "PageControl1", Align::Client);
        p.caption = std::move(caption);
        v.push_back(p);
    };

    page("tabAuth", u"Authenticate");
    auto browser = aligned("WebBrowser1", Kind::WebBrowser, "tabAuth", Align::Client);
    browser.padding = 8; // what it says in place of the browser keeps off the page's edges
    v.push_back(browser);
    // Below the browser: the Client ID field and Sign in while no session is signed in, and
    // Sign out. The window shows only the parts that apply at the moment.
    v.push_back(aligned("pnlSignIn", Kind::Panel, "tabAuth", Align::Bottom, 104));
    auto status = make("lblAuthStatus", Kind::Label, "pnlSignIn", 8, 6, 292, 26);
    status.wordWrap = true;
    v.push_back(status);
    // As wide as the page: 32 of the widest digits take 193 pixels at 96 DPI.
    auto clientId =
        make("edtClientId", Kind::LabeledEdit, "pnlSignIn", 8, 50, 292, 21, u"Client ID");
    clientId.visible = false;
    clientId.tabOrder = 0;
    v.push_back(clientId);
    // The buttons take the longest translation ("Se déconnecter") with room to spare.
    auto signIn = make("btnSignIn", Kind::Button, "pnlSignIn", 200, 76, 100, 25, u"Sign in");
    signIn.visible = false;
    signIn.tabOrder = 1;
    v.push_back(signIn);
    auto signOut = make("btnSignOut", Kind::Button, "pnlSignIn", 200, 76, 100, 25, u"Sign out");
    signOut.visible = false;
    signOut.tabOrder = 2;
    v.push_back(signOut);
    // Above it, for a user without a Client ID: the player on this computer instead.
    auto localPanel = aligned("pnlLocalPlayer", Kind::Panel, "tabAuth", Align::Bottom, 33);
    localPanel.visible = false;
    v.push_back(localPanel);
    auto useLocal = make("btnUseLocalPlayer", Kind::Button, "pnlLocalPlayer", 8, 4, 292, 25,
                         u"Use the Spotify program on this computer instead");
    useLocal.tabOrder = 0;
    v.push_back(useLocal);
    // Which source the line comes from at the moment.
    auto lineSource = aligned("lblLineSource", Kind::Label, "tabAuth", Align::Bottom, 20);
    lineSource.wordWrap = true;
    v.push_back(lineSource);

    page("tabProfile", u"Profile");
    auto picture = make("imgPicture", Kind::Image, "tabProfile", 3, 3, 105, 105);
    picture.resource = "placeholder";
    v.push_back(picture);
    auto user =
        make("lblUsername", Kind::Label, "tabProfile", 120, 3, 175, 23, u"Not Authenticated");
    user.fontPoints = 14;
    user.fontBold = true;
    user.shrinkToFit = true; // a long display name, or "Spotify on this computer"
    v.push_back(user);
    v.push_back(make("GroupBox1", Kind::GroupBox, "tabProfile", 114, 32, 177, 76, u"Now Playing"));
    v.push_back(make("lblSong", Kind::Label, "GroupBox1", 6, 24, 0, 0, u"No Song"));
    v.push_back(make("lblArtists", Kind::Label, "GroupBox1", 6, 43, 0, 0, u"No Artist"));
    // Where a system without a messenger has the line, while no file is written either.
    auto outputNote = make("lblOutputNote", Kind::Label, "tabProfile", 3, 116, 288, 40,
                           u"The line is shown here only: no messenger takes it on this system. "
                           u"Settings can write it to a file.");
    outputNote.wordWrap = true;
    outputNote.visible = false;
    v.push_back(outputNote);

    page("tabSettings", u"Settings");
    v.push_back(make("lblLanguage", Kind::Label, "tabSettings", 16, 144, 0, 0, u"Language"));
    auto interval = make("edtPoolInterval", Kind::LabeledEdit, "tabSettings", 16, 24, 81, 21,
                         u"Pooling Interval");
    interval.digitsOnly = true;
    interval.tabOrder = 0;
    v.push_back(interval);
    auto check = [&](std::string name, int top, std::u16string caption, int tabOrder, bool on) {
        auto c = make(std::move(name), Kind::CheckBox, "tabSettings", 16, top, 285, 17,
                      std::move(caption));
        c.tabOrder = tabOrder;
        c.checked = on;
        v.push_back(c);
    };
    check("chkAutoStart", 51, u"Run when Windows start", 1, false);
    check("chkExternalAuth", 74, u"Use external auth", 2, true);
    check("chkStartMinimized", 97, u"Start Minimized", 3, false);
    check("chkShowBalloonHint", 120, u"Show ballon hint when closing window ", 5, false);
    auto languages = make("cbxLanguages", Kind::ComboBox, "tabSettings", 16, 160, 145, 21);
    languages.tabOrder = 4;
    v.push_back(languages);
    // Where the Now Playing line comes from; takes effect at once. The list is the three
    // choices in the order of their stored numbers.
    v.push_back(make("lblSource", Kind::Label, "tabSettings", 16, 186, 0, 0, u"Now Playing from"));
    auto source = make("cbxSource", Kind::ComboBox, "tabSettings", 16, 202, 285, 21);
    source.tabOrder = 6;
    source.items = {u"The Spotify Web API", u"The Spotify program on this computer",
                    u"This computer's Spotify program, else the Web API"};
    source.itemIndex = 2;
    v.push_back(source);
    // The line's own format, and the files that streaming software shows. Their texts come
    // with the outputs' other texts from the language file.
    auto format = make("edtNowPlayingFormat", Kind::LabeledEdit, "tabSettings", 16, 244, 285, 21,
                       u"Format: {0} artists, {1} title, {2} album");
    format.tabOrder = 7;
    v.push_back(format);
    v.push_back(make("lblFormatPreview", Kind::Label, "tabSettings", 16, 268, 285, 13,
                     u"Preview: Nina Simone - Feeling Good"));
    auto fileRow = [&](std::string label, std::string edit, std::string button, int top,
                       std::u16string caption, int tabOrder) {
        v.push_back(make(std::move(label), Kind::Label, "tabSettings", 16, top + 4, 72, 13,
                         std::move(caption)));
        auto field = make(std::move(edit), Kind::LabeledEdit, "tabSettings", 90, top, 180, 21);
        field.tabOrder = tabOrder;
        v.push_back(field);
        auto choose =
            make(std::move(button), Kind::Button, "tabSettings", 274, top - 1, 27, 23, u"...");
        choose.tabOrder = tabOrder + 1;
        v.push_back(choose);
    };
    fileRow("lblNowPlayingFile", "edtNowPlayingFile", "btnChooseNowPlayingFile", 285, u"Text file:",
            8);
    fileRow("lblCoverFile", "edtCoverFile", "btnChooseCoverFile", 310, u"Cover file:", 10);
    // The Client ID in use, as wide as the page: it can be corrected here while no session is
    // signed in, and is read-only with Sign out beside it while one is.
    auto settingsClientId = make("edtSettingsClientId", Kind::LabeledEdit, "tabSettings", 16, 362,
                                 285, 21, u"Client ID");
    settingsClientId.tabOrder = 12;
    v.push_back(settingsClientId);
    auto settingsSignOut =
        make("btnSettingsSignOut", Kind::Button, "tabSettings", 201, 337, 100, 23, u"Sign out");
    settingsSignOut.visible = false;
    settingsSignOut.tabOrder = 13;
    v.push_back(settingsSignOut);

    page("tabAbout", u"About");
    auto logo = make("imgAbout", Kind::Image, "tabAbout", 3, 3, 126, 126);
    logo.resource = "logo";
    logo.stretch = true;
    v.push_back(logo);
    auto title = make("Label2", Kind::Label, "tabAbout", 135, 16, 0, 0, u"Tunebeacon");
    title.fontPoints = 12;
    title.fontBold = true;
    v.push_back(title);
    v.push_back(make("Label3", Kind::Label, "tabAbout", 223, 41, 0, 0, u"by Marlowick"));
    v.push_back(make("Label4", Kind::Label, "tabAbout", 136, 64, 0, 0,
                     std::u16string(u"Version : ") + kVersionText));
    v.push_back(
        make("lblTranslation", Kind::Label, "tabAbout", 135, 96, 0, 0, u"No language defined"));
    auto about = make("memAbout", Kind::Memo, "tabAbout", 3, 135, 285, 187);
    about.readOnly = true;
    about.lines = {u"", u"This program uses SSL to communicate with Spotify ", u"API.",
                   u"Made for personal use, and distributed in good faith.",
                   u"Special thanks to: Ana Ribeiro, Jonas Weber and everyone who tried the early "
                   u"builds."};
    v.push_back(about);

    page("tabDebug", u"DEBUG");
    v.push_back(aligned("Panel1", Kind::Panel, "tabDebug", Align::Top, 113));
    v.push_back(aligned("Label5", Kind::Label, "Panel1", Align::Bottom));
    v.back().caption = u"If you came here by accident, don't touch anything :)";
    v.push_back(make("btnStartTimer", Kind::Button, "Panel1", 0, 8, 122, 25, u"Start UpdateTimer"));
    v.push_back(
        make("btnStopTimer", Kind::Button, "Panel1", 126, 8, 124, 25, u"Stop Update Timer"));
    v.push_back(
        make("btnClearNP", Kind::Button, "Panel1", 0, 39, 136, 25, u"Clear WLM Now Playing"));
    v.push_back(
        make("btnCustomNP", Kind::Button, "Panel1", 140, 39, 118, 25, u"Custom Now Playing"));
    v.push_back(make("Button1", Kind::Button, "Panel1", 262, 39, 34, 25, u"Ex"));
    v.push_back(
        make("btnDumpLanguage", Kind::Button, "Panel1", 0, 69, 128, 25, u"Dump Language File"));
    auto log = aligned("memDebug", Kind::Memo, "tabDebug", Align::Client);
    v.push_back(log);

    // The tray icon's menu, attached to no control; the tray draws it from these.
    v.push_back(make("PopupMenu1", Kind::PopupMenu, "", 0, 0, 0, 0));
    v.push_back(make("Tunebeacon1", Kind::MenuItem, "PopupMenu1", 0, 0, 0, 0, u"Tunebeacon"));
    v.push_back(make("N1", Kind::MenuItem, "PopupMenu1", 0, 0, 0, 0, u"-"));
    v.push_back(make("Show1", Kind::MenuItem, "PopupMenu1", 0, 0, 0, 0, u"Show"));
    v.push_back(make("Quit1", Kind::MenuItem, "PopupMenu1", 0, 0, 0, 0, u"Quit"));
    return v;
}

} // namespace tb
