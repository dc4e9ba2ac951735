// The embedded browser's view on Qt WebEngine, built only where Qt WebEngine is installed.
#include "ca_file_trust.h"
#include "shell/qt/web_panel.h"

#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace {

class WebEnginePanel final : public tb::WebPanel {
public:
    explicit WebEnginePanel(QWidget* parent) : WebPanel(parent) {
        // A profile of its own, so that all of the engine's state for the sign-in goes when
        // the panel does. Its cookies are kept on disk, as a desktop browser keeps them: the
        // accounts service remembers the user, and the next start signs in without a
        // password. Pages are cached in memory only.
        profile_ = new QWebEngineProfile(QStringLiteral("signin"), this);
        profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        view_ = new QWebEngineView(this);
        page_ = new QWebEnginePage(profile_, view_);
        view_->setPage(page_);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view_);
        connect(page_, &QWebEnginePage::certificateError, this,
                [](const QWebEngineCertificateError& refused) {
                    QWebEngineCertificateError error = refused;
                    if (error.isOverridable() &&
                        trustedByCaFile(error.certificateChain(), error.url().host()))
                        error.acceptCertificate();
                    else
                        error.rejectCertificate();
                });
        connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            if (onLoadFinished)
                onLoadFinished(page_->url(), ok, page_->title());
        });
    }

    ~WebEnginePanel() override {
        // The page must go before the profile it was made in; the view takes the page along.
        delete view_;
        delete profile_;
    }

    void load(const QUrl& url) override { page_->load(url); }

    void readText(std::function<void(const QString&)> done) override {
        page_->toPlainText(std::move(done));
    }

private:
    QWebEngineProfile* profile_ = nullptr;
    QWebEngineView* view_ = nullptr;
    QWebEnginePage* page_ = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT tb::WebPanel* tunebeacon_make_web_panel(QWidget* parent) {
    return new WebEnginePanel(parent);
}
