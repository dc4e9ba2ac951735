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
        // An off-the-record profile of its own: the accounts service's session cookie is a
        // credential, so nothing of the sign-in is written to disk, and all of the engine's
        // state for it goes when the panel does.
        profile_ = new QWebEngineProfile(this);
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
