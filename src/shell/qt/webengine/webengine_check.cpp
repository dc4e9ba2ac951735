// Starts Qt WebEngine and loads a small page, then ends: 0 when the page loaded. A WebEngine
// that cannot start (no sandbox it can use, a missing helper process or resource file) ends
// the process that tried, so the program asks this process before it starts one of its own.
// It runs with the program's environment and display.
#include <QGuiApplication>
#include <QWebEnginePage>
#include <QWebEngineProfile>

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    QWebEngineProfile profile; // off the record: nothing is written to disk
    QWebEnginePage page(&profile);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &app,
                     [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); });
    QObject::connect(&page, &QWebEnginePage::renderProcessTerminated, &app,
                     [] { QCoreApplication::exit(1); });
    page.setHtml(QStringLiteral("<title>check</title><p>check</p>"));
    return QGuiApplication::exec();
}
