#include "shell/qt/qt_embedded_browser.h"

#include "shell/platform_services.h"
#include "shell/qt/browser_box.h"
#include "shell/qt/web_panel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QProcess>
#include <QUrlQuery>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace tb {

namespace {

// The check starts a whole engine; on a slow machine that takes a few seconds.
constexpr int kCheckStartMs = 10000;
constexpr int kCheckMs = 30000;

// TUNEBEACON_WEB_TRACE=1 reports on standard error what the embedded browser loads, for
// tests and for finding out why a page does not show. Addresses go without their query,
// which carries the authorization code on the way back.
bool tracing() {
    static const bool on = [] {
        const char* value = std::getenv("TUNEBEACON_WEB_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return on;
}

// The engine's own messages and the pages' addresses come from outside: said as the debug echo
// says its lines.
void say(const QString& text) {
    echoToStandardError(u"tunebeacon: embedded browser: " + text.toStdU16String());
}

QString withoutQuery(const QUrl& url) {
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

std::string programDirectory() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    const std::string exe(path, static_cast<std::size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

// Runs the engine once in a process of its own: true when it loaded a page there.
bool engineStarts(const QString& check) {
    QProcess process;
    process.setProgram(check);
    if (tracing()) {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }
    process.start();
    if (!process.waitForStarted(kCheckStartMs))
        return false;
    if (!process.waitForFinished(kCheckMs)) {
        process.kill();
        process.waitForFinished(kCheckStartMs);
        return false;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class HideWatch : public QObject {
public:
    explicit HideWatch(std::function<void()> hidden) : hidden_(std::move(hidden)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acted on once the event is over, and not at all when the widget is going away.
        if (event->type() == QEvent::Hide)
            QMetaObject::invokeMethod(watched, hidden_, Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void()> hidden_;
};

} // namespace

void prepareEmbeddedBrowserEngine() {
    const std::string panel = programDirectory() + "/plugins/" + kWebPanelFile;
    // A start that signs in with the system browser, with a kept sign-in or not at all does
    // not pay for what the engine needs.
    if (access(panel.c_str(), R_OK) != 0 || !signInMayShowInWindowAtStart())
        return;
    // The engine draws through contexts shared with the application's, which only a setting
    // made before the application object can give.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox will not run as root, and ends the process that asks it to.
    if (geteuid() == 0)
        setProgramSwitch("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

QtEmbeddedBrowser::QtEmbeddedBrowser() = default;
QtEmbeddedBrowser::QtEmbeddedBrowser(PanelMaker makePanel) : makePanel_(std::move(makePanel)) {}
QtEmbeddedBrowser::~QtEmbeddedBrowser() = default;

bool QtEmbeddedBrowser::preparedAtStart() const {
    return QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts) ||
           !QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/") +
                              QLatin1String(kWebPanelFile));
}

void QtEmbeddedBrowser::setHost(BrowserBox* host) {
    host_ = host;
}

bool QtEmbeddedBrowser::navigate(const std::u16string& uri) {
    if (!host_ || (!panel_ && !startEngine()))
        return false;
    const QUrl url = QUrl::fromEncoded(QString::fromStdU16String(uri).toUtf8(), QUrl::StrictMode);
    redirect_ =
        QUrl(QUrlQuery(url).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
    answered_ = false;
    panel_->load(url);
    return true;
}

bool QtEmbeddedBrowser::startEngine() {
    if (failed_)
        return false;
    failed_ = true; // until it has started
    const PanelMaker make = makePanel_ ? makePanel_ : loadPanelLibrary();
    WebPanel* panel = make ? make(host_) : nullptr;
    if (!panel)
        return false;
    panel_ = panel;
    host_->setView(panel_);
    panel_->onLoadFinished = [this](const QUrl& url, bool ok, const QString& title) {
        loaded(url, ok, title);
    };
    hideWatch_ = std::make_unique<HideWatch>([this] { releaseWhenDone(); });
    host_->installEventFilter(hideWatch_.get());
    failed_ = false;
    if (tracing())
        say(QStringLiteral("started"));
    return true;
}

QtEmbeddedBrowser::PanelMaker QtEmbeddedBrowser::loadPanelLibrary() {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/");
    const QString file = dir + QLatin1String(kWebPanelFile);
    if (!QFileInfo::exists(file)) {
        if (tracing())
            say(QStringLiteral("not installed (no %1)").arg(file));
        return nullptr;
    }
    // Without contexts shared from the start the engine's view crashes as it draws.
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        if (tracing())
            say(QStringLiteral("not prepared at start, which did not look as if it would show "
                               "the sign-in page"));
        return nullptr;
    }
    if (!engineStarts(dir + QLatin1String(kWebEngineCheckFile))) {
        say(QStringLiteral("Qt WebEngine cannot start here; the sign-in page opens in the "
                           "system browser (TUNEBEACON_WEB_TRACE=1 shows why)"));
        return nullptr;
    }
    QLibrary library(file);
    auto* make = reinterpret_cast<MakeWebPanel*>(library.resolve(kMakeWebPanelSymbol));
    if (!make) {
        say(library.errorString());
        return nullptr;
    }
    // The engine describes its set-up at length when it starts; that is for tracing only.
    if (!tracing())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    return make;
}

void QtEmbeddedBrowser::loaded(const QUrl& url, bool ok, const QString& title) {
    if (tracing())
        say(QStringLiteral("loaded %1 %2 \"%3\"")
                .arg(withoutQuery(url), ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                     title));
    const bool fromListener = url.scheme() == redirect_.scheme() &&
                              url.host() == redirect_.host() && url.port(80) == redirect_.port(80);
    if (!ok || !fromListener || answered_ || !panel_)
        return;
    // The listener's page is what is left on the page once the view has gone.
    panel_->readText([this, panel = panel_](const QString& text) {
        if (!panel || panel != panel_)
            return;
        answer_ = text.trimmed();
        answered_ = true;
        releaseWhenDone();
    });
}

void QtEmbeddedBrowser::releaseWhenDone() {
    if (!panel_ || !answered_ || (host_ && host_->isVisible()))
        return;
    WebPanel* panel = panel_;
    panel_ = nullptr;
    hideWatch_.reset();
    panel->hide();
    // Gone with the next turn of the event loop, not under the event that brought us here.
    panel->deleteLater();
    if (host_)
        host_->setResult(answer_);
    if (tracing())
        say(QStringLiteral("released"));
}

} // namespace tb
