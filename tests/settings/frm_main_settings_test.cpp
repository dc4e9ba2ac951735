/*
 * Drives the main form through its creation and its settings page on a scripted front end, and
 * checks what reaches the settings store, the controls, the update timer and the error dialogs. A
 * test prepares a hive, builds a Window on it and calls create(), which runs the creation
 * sequence; it then changes control models and raises Exit, because losing the focus is what
 * stores a setting. The form does not exist before create(), so that call has to come before any
 * use of the model, the timer or exit(). The later tests, built only outside Windows, put the real
 * file store in place of the in-memory one and also make it fail.
 */
#include "common/utf.h"
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "shell/frm_main.h"
#include "shell/scripted/scripted_front_end.h"
#include "support/form_access.h"
#include "support/recording_registry.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "temp_config.h"

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace tb {
namespace {

constexpr char16_t kKey[] = u"HKEY_CURRENT_USER\\Software\\Tunebeacon";
// A value named Tunebeacon under this key is what the auto-start box stands for; it lies outside
// the program's own key, so the hive can hold two keys.
constexpr char16_t kRun[] = u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The front end is declared before the form, which is built on its platform services, so it is
// destroyed after it. The recording factory captures this, so a Window must stay where it was
// constructed.
struct Window {
    ScriptedFrontEnd fe;
    std::unique_ptr<TfrmMain> form;
    test::RegistryCalls recorded;

    // A window made the way the program makes it, on the in-memory settings given.
    explicit Window(Hive settings = {}, bool record = false) {
        *fe.settings = std::move(settings);
        // Every registry the form opens gets its own recorder, but all of them append to the one
        // list, so calls from successive openings can be checked as a single sequence. The hive
        // underneath is still fe.settings, which key() reads.
        if (record)
            fe.setRegistryFactory([this](auto) {
                return std::make_unique<test::RecordingRegistry>(
                    std::make_unique<MemoryRegistry>(fe.settings), recorded);
            });
        fe.setTitle(u"Tunebeacon by Marlowick");
    }
    // The form is attached before FormCreate, and run() comes last because part of the creation is
    // only queued by then. Leaving run() out would let a test look at a form that is half started.
    // The Window keeps ownership of the form it returns.
    TfrmMain& create() {
        form = std::make_unique<TfrmMain>(fe.platform(), true);
        fe.attach(*form);
        form->FormCreate();
        fe.run(); // the window is shown, then what the creation sequence queued runs
        return *form;
    }
    const Component& get(const char* name) const { return form->model().get(name); }
    // Keeps the texts of error dialogs in the order shown and leaves out other kinds. The list
    // grows over the life of the Window, so a test that provokes several errors compares counts or
    // clears the dialogs in between.
    std::vector<std::u16string> errors() const {
        std::vector<std::u16string> out;
        for (const auto& shown : fe.dialogs.shown)
            if (shown.kind == "error")
                out.push_back(shown.text);
        return out;
    }
    // The program's key must already exist, since the result of find() is dereferenced. On an
    // empty hive that holds only after create() has written the defaults.
    const HiveKey& key() const { return *fe.settings->find(kKey); }
    // A missing value gives nullopt and is sorted out before the read rule, which would raise an
    // error for it. A value of the wrong size or type still raises that error here.
    std::optional<std::int32_t> integer(const char16_t* name) const {
        const RegValue* v = key().find(name);
        return v ? std::optional<std::int32_t>(readIntegerRule(v, name)) : std::nullopt;
    }
    // Stands for the user leaving the control. The result is checked as well, so a raise() that
    // returns false fails the test instead of passing as "nothing changed".
    void exit(const char* component) { EXPECT_TRUE(form->raise(component, UiEvent::Exit)); }
};

// The hive holds the program's key alone, with the values in the order given. The parameter is
// taken by value so that its entries can be moved into the key.
Hive settingsWith(std::vector<std::pair<std::u16string, RegValue>> values) {
    Hive hive;
    HiveKey& key = hive.create(kKey);
    for (auto& [name, value] : values)
        key.set(name, std::move(value));
    return hive;
}

// With all five settings present the load finds no gap to fill. A test can therefore compare the
// key with a second complete() of the same arguments to show that the start wrote nothing.
Hive complete(std::int32_t interval, std::int32_t externalAuth, std::int32_t startMinimized,
              std::int32_t balloon, std::u16string language = u"en-US") {
    return settingsWith({{u"PoolInterval", dwordValue(interval)},
                         {u"ExternalAuth", dwordValue(externalAuth)},
                         {u"StartMinimized", dwordValue(startMinimized)},
                         {u"ShowBalloonHint", dwordValue(balloon)},
                         {u"Language", stringValue(language)}});
}

TEST(SettingsLoad, FirstStartWritesTheFiveDefaultsInOrderAndGoesToTheTray) {
    Window w({}, true);
    w.create();
    // The comparison is exact, so order and repeated reads count. The Run key is checked and
    // closed before the settings key is opened, each missing default is written right after its
    // own exists check, and the reads start only when all five are in place. Any added or moved
    // registry access has to be entered here.
    EXPECT_EQ(w.recorded.calls, (std::vector<std::string>{
                                    "open Software\\Microsoft\\Windows\\CurrentVersion\\Run create",
                                    "exists Tunebeacon",
                                    "close",
                                    "open Software\\Tunebeacon create",
                                    "exists PoolInterval",
                                    "writeint PoolInterval 500",
                                    "exists ExternalAuth",
                                    "writeint ExternalAuth 1000",
                                    "exists StartMinimized",
                                    "writeint StartMinimized 1",
                                    "exists ShowBalloonHint",
                                    "writeint ShowBalloonHint 1",
                                    "exists Language",
                                    "writestr Language en-US",
                                    "readint PoolInterval",
                                    "readint PoolInterval",
                                    "readint ExternalAuth",
                                    "readint StartMinimized",
                                    "readint ShowBalloonHint",
                                    "readstr Language",
                                    "readint StartMinimized",
                                    // the source of what plays: only read, never written here
                                    "exists Source",
                                    // Strings the user sets, none at a first start.
                                    "exists NowPlayingFormat",
                                    "exists NowPlayingFile",
                                    "exists CoverFile",
                                    "close",
                                }));
    // complete() makes a hive of one key, so front() is the whole expected content: the five
    // defaults and nothing else.
    EXPECT_EQ(w.key(), complete(500, 1000, 1, 1).keys().front());
    EXPECT_EQ(w.get("edtPoolInterval").text, u"500");
    EXPECT_EQ(w.form->UpdateTimer().interval(), 500u);
    EXPECT_FALSE(w.get("chkExternalAuth").checked) << "1000 is not 1";
    EXPECT_TRUE(w.get("chkStartMinimized").checked);
    EXPECT_TRUE(w.get("chkShowBalloonHint").checked);
    EXPECT_FALSE(w.get("chkAutoStart").checked);
    // The default StartMinimized of 1 makes the window ask once to be closed, which is how it goes
    // to the tray.
    EXPECT_EQ(w.fe.closeRequests, 1);
    EXPECT_TRUE(w.errors().empty());
    // Both sources: the follower of the player here says so after the start-up's own lines.
    const auto& lines = w.form->model().get("memDebug").lines;
    // The size is asserted first because size() - 2 is unsigned and would wrap round to a huge
    // index on a shorter log.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], u"Executing Auth");
    EXPECT_EQ(lines.back(), u"Following the test's player");
}

// Two of the five settings are missing here, PoolInterval and StartMinimized. Only those may be
// filled in; the others stay even where they differ from the default, and a value the program does
// not know stays too.
TEST(SettingsLoad, APartialKeyKeepsItsValuesWhateverTheirType) {
    Window w(settingsWith({{u"ExternalAuth", dwordValue(1)},
                           {u"Language", stringValue(u"")},
                           {u"ShowBalloonHint", dwordValue(0)},
                           {u"Extra", stringValue(u"kept")}}));
    w.create();
    // Four values given plus two defaults added.
    EXPECT_EQ(w.key().values().size(), 6u);
    EXPECT_EQ(w.integer(u"ExternalAuth"), 1);
    EXPECT_EQ(w.integer(u"ShowBalloonHint"), 0);
    EXPECT_EQ(w.integer(u"PoolInterval"), 500);
    EXPECT_EQ(w.integer(u"StartMinimized"), 1);
    EXPECT_EQ(*w.key().find(u"Language"), stringValue(u""))
        << "an empty language is not a missing one";
    EXPECT_TRUE(w.get("chkExternalAuth").checked);
    EXPECT_FALSE(w.get("chkShowBalloonHint").checked);
}

// The boxes test for exactly 1, not for nonzero: 2, 1000 and -1 all show as unchecked. The same
// number goes into the three settings, so the request to close follows it as well.
TEST(SettingsLoad, OnlyOneChecksABox) {
    for (std::int32_t stored : {0, 1, 2, 1000, -1}) {
        Window w(complete(500, stored, stored, stored));
        w.create();
        for (const char* box : {"chkExternalAuth", "chkStartMinimized", "chkShowBalloonHint"})
            EXPECT_EQ(w.get(box).checked, stored == 1) << box << " " << stored;
        EXPECT_EQ(w.fe.closeRequests, stored == 1 ? 1 : 0);
        // Showing 2 or 1000 as unchecked must not turn the stored number into 0; that happens only
        // when the box loses the focus.
        EXPECT_EQ(w.key(), complete(500, stored, stored, stored).keys().front())
            << "nothing written";
    }
}

// The same 32 bits are read in two ways: -1 appears as "-1" in the edit box, while the timer gets
// 4294967295 milliseconds.
TEST(SettingsLoad, IntervalIsShownSignedAndTakenUnsigned) {
    struct Case {
        std::int32_t stored;
        std::u16string shown;
        std::uint32_t ms;
    } cases[] = {{0, u"0", 0u}, {-1, u"-1", 4294967295u}, {2147483647, u"2147483647", 2147483647u}};
    for (const auto& c : cases) {
        Window w(complete(c.stored, 0, 0, 0));
        w.create();
        EXPECT_EQ(w.get("edtPoolInterval").text, c.shown);
        EXPECT_EQ(w.form->UpdateTimer().interval(), c.ms);
    }
}

// Only the presence of the value counts. An empty string, a number and a path to some other
// program all check the box, so its data must not be used to decide.
TEST(SettingsLoad, TheRunValueCheckesAutoStartWhateverItHolds) {
    for (RegValue data : {stringValue(u""), dwordValue(0), stringValue(u"\"/x/y\"")}) {
        Hive hive = complete(500, 0, 0, 0);
        hive.create(kRun).set(u"Tunebeacon", data);
        Window w(std::move(hive));
        w.create();
        EXPECT_TRUE(w.get("chkAutoStart").checked);
    }
}

TEST(SettingsLoad, TheStoredLanguageIsKeptForTheLanguageStepUpToItsNul) {
    // '|' marks where a NUL goes into the stored data.
    for (std::u16string stored : {u"de-DE", u"", u"pt-BR|junk"}) {
        Hive hive = complete(500, 0, 0, 0);
        RegValue value = stringValue(stored);
        // Position in code units times two is the byte offset, and both bytes of the unit are
        // cleared. In "pt-BR|junk" the mark is at 5, so bytes 10 and 11 become zero and the text
        // after them stays in the data.
        if (const auto nul = stored.find(u'|'); nul != std::u16string::npos)
            value.data[nul * 2] = value.data[nul * 2 + 1] = 0;
        hive.find(kKey)->set(u"Language", value);
        Window w(std::move(hive));
        w.create();
        // Without a mark find() gives npos and substr() returns the whole string, so one
        // expression serves all three cases.
        const std::u16string expected = stored.substr(0, stored.find(u'|'));
        EXPECT_EQ(TfrmMainAccess::languageAtStart(*w.form), expected);
        EXPECT_TRUE(w.errors().empty());
    }
}

// The first value that cannot be read ends the creation sequence with one error dialog. The key
// has to be closed on that path too, and the form has to stay usable.
TEST(SettingsLoad, AValueOfTheWrongTypeStopsTheCreationWithTheKeyClosed) {
    // Size is judged before type. As text, "500" takes 8 bytes with its NUL and does not fit the 4
    // of an integer, so getting the data fails; "5" takes exactly 4 bytes, so it gets as far as
    // the type check.
    struct Case {
        std::u16string name;
        RegValue stored;
        std::u16string shown;
    } cases[] = {
        {u"PoolInterval", stringValue(u"500"), u"Failed to get data for 'PoolInterval'"},
        {u"PoolInterval", stringValue(u"5"), u"Invalid data type for 'PoolInterval'"},
        {u"ExternalAuth", RegValue{kRegQword, std::vector<std::uint8_t>(8)},
         u"Failed to get data for 'ExternalAuth'"},
        {u"Language", dwordValue(1), u"Invalid data type for 'Language'"},
    };
    for (const auto& c : cases) {
        Hive hive = complete(500, 0, 0, 0);
        hive.find(kKey)->set(c.name, c.stored);
        Window w(std::move(hive), true);
        w.create();
        EXPECT_EQ(w.errors(), std::vector<std::u16string>{c.shown}) << "no full stop after a quote";
        // The failing read leaves through an exception, so this shows that the key is closed while
        // the error passes and not only after a complete load.
        EXPECT_EQ(w.recorded.calls.back(), "close");
        const auto& log = w.form->model().get("memDebug").lines;
        EXPECT_EQ(log.back(), u"Loading Config") << "the steps after the load are skipped";
        // The handlers work as usual afterwards.
        w.form->model().setChecked("chkShowBalloonHint", true);
        w.exit("chkShowBalloonHint");
        EXPECT_EQ(w.integer(u"ShowBalloonHint"), 1);
    }
}

TEST(SettingsPage, EachBoxStoresItsStateOnEveryFocusLoss) {
    struct Box {
        const char* component;
        const char16_t* value;
    } boxes[] = {{"chkExternalAuth", u"ExternalAuth"},
                 {"chkStartMinimized", u"StartMinimized"},
                 {"chkShowBalloonHint", u"ShowBalloonHint"}};
    // None of these numbers is 1, so all three boxes start unchecked. The first focus loss then
    // replaces 1000 or 2 with 0, although the user changed nothing.
    Window w(complete(500, 1000, 2, 1000));
    w.create();
    for (const auto& box : boxes) {
        w.exit(box.component); // left unchanged: its state is written all the same
        EXPECT_EQ(w.integer(box.value), 0) << box.component;
        w.form->model().setChecked(box.component, true);
        w.exit(box.component);
        EXPECT_EQ(w.integer(box.value), 1) << box.component;
    }
    EXPECT_EQ(w.form->UpdateTimer().interval(), 500u) << "no box touches the timer";
}

TEST(SettingsPage, AutoStartWritesTheQuotedProgramPathAndRemovesIt) {
    Window w(complete(500, 0, 0, 0));
    // The space in the path is the point of the case: without the quotes a command line would be
    // split at it.
    w.fe.setExeName(u"/opt/Tune Beacon/tunebeacon");
    w.create();
    w.form->model().setChecked("chkAutoStart", true);
    w.exit("chkAutoStart");
    EXPECT_EQ(*w.fe.settings->find(kRun)->find(u"Tunebeacon"),
              stringValue(u"\"/opt/Tune Beacon/tunebeacon\""));
    w.form->model().setChecked("chkAutoStart", false);
    w.exit("chkAutoStart");
    // Only the value goes. The Run key itself must remain, because the result of find(kRun) is
    // dereferenced here.
    EXPECT_EQ(w.fe.settings->find(kRun)->find(u"Tunebeacon"), nullptr);
    w.exit("chkAutoStart");
    EXPECT_TRUE(w.errors().empty()) << "removing a missing entry is no error";
}

// An empty box is the one input that is replaced, by 1000 in the box, the store and the timer.
// Other numbers stay as typed, so "007" remains on screen while 7 is stored. The cases share one
// window, each starting from what the previous one left.
TEST(SettingsPage, IntervalEditStoresANumberAndSetsTheTimer) {
    struct Case {
        std::u16string typed;
        std::u16string shown;
        // The lowest value is written below as -2147483647 - 1 because 2147483648 does not fit an
        // int, so its negation would have a wider type. The timer reads the same bits as
        // 2147483648.
        std::int32_t stored;
        std::uint32_t ms;
    } cases[] = {
        {u"", u"1000", 1000, 1000u},
        {u"0", u"0", 0, 0u},
        {u"250", u"250", 250, 250u},
        {u"007", u"007", 7, 7u},
        {u"2147483647", u"2147483647", 2147483647, 2147483647u},
        {u"-2147483648", u"-2147483648", -2147483647 - 1, 2147483648u},
    };
    Window w(complete(500, 0, 0, 0));
    w.create();
    for (const auto& c : cases) {
        w.form->model().setText("edtPoolInterval", c.typed);
        w.exit("edtPoolInterval");
        EXPECT_EQ(w.get("edtPoolInterval").text, c.shown);
        EXPECT_EQ(w.integer(u"PoolInterval"), c.stored);
        EXPECT_EQ(w.form->UpdateTimer().interval(), c.ms);
    }
    EXPECT_TRUE(w.errors().empty());
}

TEST(SettingsPage, AnIntervalOfZeroStopsTheTicks) {
    Window w(complete(500, 0, 0, 0));
    w.create();
    w.form->model().setText("edtPoolInterval", u"0");
    w.exit("edtPoolInterval");
    // Enabling comes after the interval is set, to show that it leaves the 0 alone and does not
    // bring back a default.
    w.form->UpdateTimer().setEnabled(true);
    EXPECT_EQ(w.form->UpdateTimer().interval(), 0u);
    EXPECT_EQ(w.integer(u"PoolInterval"), 0);
}

TEST(SettingsPage, PastedTextThatIsNoNumberIsRefusedAndNothingStored) {
    Window w(complete(500, 0, 0, 0), true);
    w.create();
    // Covers trailing letters, spaces on either side, an exponent, one step beyond each end of the
    // 32-bit range, a sign without digits, a digit outside ASCII and a hexadecimal prefix.
    for (std::u16string pasted :
         {u"12a", u" 5", u"5 ", u"1e3", u"2147483648", u"-2147483649", u"-", u"+", u"٣", u"$1F"}) {
        // Calls and dialogs are cleared for each text, so that exactly one error is expected every
        // time and the last recorded call belongs to this attempt.
        w.recorded.calls.clear();
        w.fe.dialogs.shown.clear();
        w.form->model().setText("edtPoolInterval", pasted);
        w.exit("edtPoolInterval");
        EXPECT_EQ(w.errors(),
                  std::vector<std::u16string>{u"'" + pasted + u"' is not a valid integer value."})
            << toUtf8(pasted);
        EXPECT_EQ(w.integer(u"PoolInterval"), 500);
        EXPECT_EQ(w.form->UpdateTimer().interval(), 500u);
        // The key is opened even for text that is then refused, so the refusal must close it
        // again.
        EXPECT_EQ(w.recorded.calls.back(), "close");
    }
    w.form->model().setText("edtPoolInterval", u"+42");
    w.exit("edtPoolInterval");
    EXPECT_EQ(w.integer(u"PoolInterval"), 42) << "later writes work as usual";
}

#ifndef _WIN32
// The real file store under a private XDG_CONFIG_HOME.
struct OnFiles : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so no settings carry over from one to the
    // next. As a member it also outlives the windows made in the test body.
    TempConfig config;
    std::unique_ptr<Window> start() {
        auto w = std::make_unique<Window>();
        // The factory has to be replaced before create(), which already opens the registry. From
        // then on fe.settings stays empty, so key() and integer() cannot be used in these tests;
        // they read the files instead.
        w->fe.setRegistryFactory(makePlatformRegistry);
        w->create();
        return w;
    }
};

TEST_F(OnFiles, FirstStartWritesExactlyTheFiveDefaults) {
    // The returned window is destroyed at the end of this statement, so the file is read after the
    // program has ended. The numbers are in hexadecimal: 1f4 is 500 and 3e8 is 1000.
    start();
    EXPECT_EQ(TempConfig::read(config.settingsFile()), "Windows Registry Editor Version 5.00\n\n"
                                                       "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"
                                                       "\"PoolInterval\"=dword:000001f4\n"
                                                       "\"ExternalAuth\"=dword:000003e8\n"
                                                       "\"StartMinimized\"=dword:00000001\n"
                                                       "\"ShowBalloonHint\"=dword:00000001\n"
                                                       "\"Language\"=\"en-US\"\n\n");
    // Looking for the auto-start entry must not create its file.
    EXPECT_FALSE(std::filesystem::exists(config.autostartFile()));
}

// Each setting is moved away from its first-start state, so a restart that fell back to the
// defaults would fail on every one. The inner block destroys the first window, which leaves the
// files as the only way for the second to know them.
TEST_F(OnFiles, ARestartShowsTheSettingsAsTheyWereLeft) {
    {
        auto w = start();
        auto& m = w->form->model();
        m.setText("edtPoolInterval", u"1500");
        w->exit("edtPoolInterval");
        for (const char* box : {"chkAutoStart", "chkExternalAuth"}) {
            m.setChecked(box, true);
            w->exit(box);
        }
        for (const char* box : {"chkStartMinimized", "chkShowBalloonHint"}) {
            m.setChecked(box, false);
            w->exit(box);
        }
        EXPECT_TRUE(w->errors().empty());
    }
    auto w = start();
    EXPECT_EQ(w->get("edtPoolInterval").text, u"1500");
    EXPECT_EQ(w->form->UpdateTimer().interval(), 1500u);
    EXPECT_TRUE(w->get("chkAutoStart").checked);
    EXPECT_TRUE(w->get("chkExternalAuth").checked);
    EXPECT_FALSE(w->get("chkStartMinimized").checked);
    EXPECT_FALSE(w->get("chkShowBalloonHint").checked);
    EXPECT_EQ(w->fe.closeRequests, 0);
    EXPECT_NE(TempConfig::read(config.autostartFile()).find("Exec=\"/opt/tunebeacon/tunebeacon\""),
              std::string::npos);

    w->form->model().setChecked("chkAutoStart", false);
    w->exit("chkAutoStart");
    // Auto-start has a file of its own, and clearing the box removes the whole file rather than
    // emptying it.
    EXPECT_FALSE(std::filesystem::exists(config.autostartFile()));
}

TEST_F(OnFiles, AHandTypedIntervalAsTextIsReportedAndTheFileKept) {
    // The quotes make the interval a string. The file itself is well formed, so it is the read of
    // this value that fails and not the parsing.
    const std::string typed = "Windows Registry Editor Version 5.00\n\n"
                              "[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"
                              "\"PoolInterval\"=\"500\"\n";
    TempConfig::write(config.settingsFile(), typed);
    auto w = start();
    EXPECT_EQ(w->errors(), std::vector<std::u16string>{u"Failed to get data for 'PoolInterval'"});
    // The missing defaults were added before the failing read; the typed value is untouched.
    const std::string now = TempConfig::read(config.settingsFile());
    EXPECT_NE(now.find("\"PoolInterval\"=\"500\"\n"), std::string::npos) << now;
    EXPECT_NE(now.find("\"Language\"=\"en-US\"\n"), std::string::npos) << now;
}

// A file that cannot be parsed is treated differently from a value of the wrong type: the creation
// sequence runs to its end on the defaults.
TEST_F(OnFiles, AnUnreadableFileIsReportedOnceAndTheProgramGoesOn) {
    const std::string broken =
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\Software\n";
    TempConfig::write(config.settingsFile(), broken);
    auto w = start();
    ASSERT_EQ(w->errors().size(), 1u);
    EXPECT_NE(toUtf8(w->errors()[0]).find("(line 2: a key line without its closing bracket)"),
              std::string::npos);
    const auto& lines = w->form->model().get("memDebug").lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], u"Executing Auth");
    EXPECT_EQ(w->get("edtPoolInterval").text, u"500") << "this run goes on with the defaults";
    // This focus loss would normally store the box. The unreadable file must stay byte for byte as
    // it is, and the user is not told a second time.
    w->exit("chkExternalAuth");
    EXPECT_EQ(TempConfig::read(config.settingsFile()), broken);
    EXPECT_EQ(w->errors().size(), 1u);
}

// A disk with no room left for the settings file: no file may grow past zero bytes.
class FullDisk {
public:
    // The limit holds for the whole process, so nothing else should write to a regular file while
    // this object lives.
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of the process
        // Only the soft limit drops to 0. The hard limit is kept, because without privileges a
        // process could not raise it again and the destructor could not undo this.
        const rlimit none{0, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit goes back first. Were the signal handler restored before it, a write in between
    // could end the process.
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// The settings folder made read-only, and for this thread only, file permissions binding even
// for root (the capability that overrides them is set aside while it lives).
class ReadOnlyFolder {
public:
    // Read and execute let files in the folder be found and read, while creating, renaming or
    // deleting an entry needs the write permission that is taken away.
    explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::owner_exec);
        ::syscall(SYS_capget, &header_, saved_);
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective set is lowered. The capability stays in the permitted set, which is
        // what allows the destructor to take it back.
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        ::syscall(SYS_capset, &header_, lowered);
    }
    // The folder ends with full rights for its owner and none for others, whatever it had before.
    ~ReadOnlyFolder() {
        ::syscall(SYS_capset, &header_, saved_);
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }

private:
    std::filesystem::path folder_;
    // Process id 0 means the calling thread, so the store under test has to run on this thread.
    // This version of the interface uses two data elements, hence the arrays of two.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

// A store that fails is reported, and leaves the file as the last store that worked wrote it:
// a full disk never truncates it. What the user typed stays in the window, and the next focus
// loss after the fault has gone stores it.
TEST_F(OnFiles, AFullDiskOrAReadOnlyFolderLosesNothing) {
    auto w = start();
    auto& m = w->form->model();
    // Both faults run on the same window. Each round first stores 1500 and a checked box, since
    // the previous round ended on 2500 and an unchecked one and the values typed under the fault
    // have to differ from the file.
    for (const char* fault : {"full disk", "read-only folder"}) {
        m.setText("edtPoolInterval", u"1500");
        w->exit("edtPoolInterval");
        m.setChecked("chkShowBalloonHint", true);
        w->exit("chkShowBalloonHint");
        const std::string stored = TempConfig::read(config.settingsFile());
        const auto errorsBefore = w->errors().size();
        {
            // Two optionals let one scope hold either fault. The block ends before the checks, so
            // the files are examined with the fault already lifted.
            std::optional<FullDisk> full;
            std::optional<ReadOnlyFolder> readOnly;
            if (fault == std::string("full disk"))
                full.emplace();
            else
                readOnly.emplace(config.settingsFile().parent_path());
            m.setText("edtPoolInterval", u"2500");
            w->exit("edtPoolInterval");
            m.setChecked("chkShowBalloonHint", false);
            w->exit("chkShowBalloonHint");
        }
        // One error for each of the two focus losses under the fault.
        EXPECT_EQ(w->errors().size(), errorsBefore + 2) << fault;
        EXPECT_EQ(TempConfig::read(config.settingsFile()), stored) << fault;
        EXPECT_EQ(config.strayFiles(), 0u) << fault;
        // The timer keeps the last stored interval although the box already shows 2500: a new
        // interval takes effect only when it could be stored.
        EXPECT_EQ(w->form->UpdateTimer().interval(), 1500u) << fault;
        EXPECT_EQ(w->get("edtPoolInterval").text, u"2500") << fault;

        // Nothing is typed again; leaving the controls is enough to store what they still show.
        // 9c4 is 2500.
        w->exit("edtPoolInterval");
        w->exit("chkShowBalloonHint");
        EXPECT_EQ(w->errors().size(), errorsBefore + 2) << fault;
        const std::string now = TempConfig::read(config.settingsFile());
        EXPECT_NE(now.find("\"PoolInterval\"=dword:000009c4\n"), std::string::npos) << now;
        EXPECT_NE(now.find("\"ShowBalloonHint\"=dword:00000000\n"), std::string::npos) << now;
    }
}
#endif

} // namespace
} // namespace tb
