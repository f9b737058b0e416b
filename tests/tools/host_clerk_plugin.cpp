// A clerk for the host program run as a process of its own: the host waits in the screen's
// modal loop until someone closes it, and has no option that would close it for a test. Qt
// loads this plugin into the unchanged host when QT_QPA_GENERIC_PLUGINS names it; it waits for
// the first modal window, reports what it shows on stderr and closes it the way a clerk
// does, so the host goes on to LibExit and ends by itself. It answers through the tests' modal
// driver (built here without GoogleTest: it reports on stderr). With ORBIS_TEST_CLERK_STAYS set
// it leaves the parameters screen open, for a test that ends the host another way.

#include "modal_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QGenericPlugin>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

class Clerk : public QObject {
public:
    Clerk()
    {
        driver_.onForgotten = [](const QString& what) { report(QStringLiteral("clerk: unanswered window ") + what); };
        answerNext();
        // A host that never shows a window must still end: the test waits for it.
        noWindow_.setSingleShot(true);
        connect(&noWindow_, &QTimer::timeout, this, [] {
            report(QStringLiteral("clerk: no window within 60 s"));
            QCoreApplication::exit(3);
        });
        noWindow_.start(60000);
        // A modeless screen is no modal window: it is looked for among the windows on screen.
        if (qEnvironmentVariableIsSet("ORBIS_TEST_CLERK_STAYS")) {
            connect(&modeless_, &QTimer::timeout, this, [this] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (w->objectName() != QStringLiteral("F_Parametro_Nota_Entrada") || !w->isVisible() || w->isModal())
                        continue;
                    modeless_.stop();
                    noWindow_.stop();
                    report(QStringLiteral("clerk: F_Parametro_Nota_Entrada shown modeless"));
                }
            });
            modeless_.start(50);
        }
    }

private:
    static void report(const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }
    // One line per report, whatever the window's text holds.
    static QString oneLine(QString text) { return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")); }

    // Each new modal window in turn, as the tests' driver finds it on top.
    void answerNext()
    {
        driver_.when([this](QWidget* w) { return w != handled_; },
                     [this](QWidget* w) {
                         noWindow_.stop();
                         handled_ = w;
                         answer(w);
                         answerNext();
                     });
    }

    void answer(QWidget* w)
    {
        if (w->objectName() == QStringLiteral("F_Parametro_Nota_Entrada")) {
            // The list's rows are the companies' parameters this session may see.
            auto* grid = w->findChild<QAbstractItemView*>(QStringLiteral("DBGrid1"));
            const int rows = grid && grid->model() ? grid->model()->rowCount() : -1;
            report(QStringLiteral("clerk: %1 rows=%2").arg(w->objectName()).arg(rows));
            if (qEnvironmentVariableIsSet("ORBIS_TEST_CLERK_STAYS")) return;
            if (auto* sair = w->findChild<QAbstractButton*>(QStringLiteral("B_Sair"))) {
                QTimer::singleShot(0, sair, &QAbstractButton::click);
                return;
            }
        } else if (w->objectName() == QStringLiteral("F_Erro")) {
            // The module's error window closes only through its OK.
            auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            report(QStringLiteral("clerk: error window \"%1\"").arg(oneLine(memo ? memo->toPlainText() : QString())));
            if (auto* ok = w->findChild<QAbstractButton*>(QStringLiteral("SpeedButton1"))) {
                QTimer::singleShot(0, ok, &QAbstractButton::click);
                return;
            }
        } else if (w->objectName() == QStringLiteral("F_FalhaInicio")) {
            // The host's own message when it cannot start: its text and the technical details.
            auto* text = w->findChild<QLabel*>(QStringLiteral("Mensagem"));
            auto* details = w->findChild<QPlainTextEdit*>(QStringLiteral("Detalhes"));
            report(QStringLiteral("clerk: start-up fault \"%1\" titled \"%2\" details \"%3\"")
                       .arg(oneLine(text ? text->text() : QString()), w->windowTitle(),
                            oneLine(details ? details->toPlainText() : QString())));
        } else {
            // An error or a warning instead of the screen: say what it shows.
            report(QStringLiteral("clerk: unexpected window ") + testsupport::describeModal(w));
        }
        if (auto* d = qobject_cast<QDialog*>(w)) QTimer::singleShot(0, d, &QDialog::reject);
        else QTimer::singleShot(0, w, &QWidget::close);
    }

    testsupport::ModalDriver driver_{60000, 50};
    QTimer noWindow_;
    QTimer modeless_;
    QPointer<QWidget> handled_; // acted on, and maybe not closed yet
};

class ClerkPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "host_clerk_plugin.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        return key.compare(QStringLiteral("orbistestclerk"), Qt::CaseInsensitive) == 0 ? new Clerk : nullptr;
    }
};

} // namespace

#include "host_clerk_plugin.moc"
