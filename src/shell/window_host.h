// The application object and the native window around the form model.
#pragma once

#include <string>

namespace tb {

class Application {
public:
    virtual ~Application() = default;
    // Tray tooltip and caption of the standard error report.
    virtual std::u16string title() const = 0;
    // Full path of the running executable.
    virtual std::u16string exeName() const = 0;
    // Ends the event loop; the window and its components are destroyed after it.
    virtual void terminate() = 0;
    // The interface language has been applied (a language file's name such as "de-DE"): the
    // toolkit's own texts, the buttons of its message boxes and its file dialog, follow it
    // where the toolkit has them. Front ends whose boxes come from the system leave it.
    virtual void setInterfaceLanguage(const std::u16string& languageFile) {
        static_cast<void>(languageFile);
    }
};

class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Visible and brought to the front.
    virtual void show() = 0;
    // Window and taskbar button disappear; nothing else changes.
    virtual void hide() = 0;
    virtual bool visible() const = 0;
    // A close request now: runs the close decision; when it allows, the window closes and
    // the event loop ends.
    virtual void close() = 0;
    // Queues a close request that the event loop handles later like a user's close.
    virtual void postClose() = 0;
};

} // namespace tb
