// The tests' modal driver itself: a nested answer scheduled before the click that opens its
// screen, and a forgotten message box reported by name and closed instead of hanging the run.

#include "modal_driver.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using testsupport::ModalDriver;

namespace {

// A screen with a button that asks a question in a nested modal box.
struct Asks : QDialog {
    QPushButton* ask = new QPushButton(QStringLiteral("Pergunta"), this);
    int answer = -1;
    Asks()
    {
        setObjectName(QStringLiteral("F_Pergunta"));
        (new QVBoxLayout(this))->addWidget(ask);
        QObject::connect(ask, &QPushButton::clicked, this, [this] {
            answer = QMessageBox::question(this, QStringLiteral("Confirma"), QStringLiteral("Grava o registro?"));
        });
    }
};

} // namespace

TEST(ModalDriver, NestedAnswerScheduledBeforeTheClickThatOpensIt)
{
    Asks screen;
    ModalDriver d(5000);
    bool boxSeen = false;
    d.whenNamed(QStringLiteral("F_Pergunta"), [&](QWidget* w) {
        auto* s = static_cast<Asks*>(w);
        s->ask->click(); // runs the nested box's loop until its answer below
        s->accept();
    });
    d.when<QMessageBox>([&](QMessageBox* box) {
        boxSeen = box->text() == QStringLiteral("Grava o registro?");
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_EQ(screen.exec(), QDialog::Accepted);
    EXPECT_TRUE(boxSeen);
    EXPECT_EQ(screen.answer, QMessageBox::Yes);
    EXPECT_EQ(d.answered(), 2u);
    EXPECT_EQ(d.pending(), 0u);
    EXPECT_FALSE(d.timedOut);
}

TEST(ModalDriver, ForgottenMessageBoxFailsTheTestNamingItAndIsClosed)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Aviso esquecido"), QStringLiteral("Nenhuma resposta para mim"));
    ModalDriver d(200);
    d.whenNamed(QStringLiteral("F_OutraTela"), [](QWidget* w) { w->close(); }); // never the box
    EXPECT_NONFATAL_FAILURE(box.exec(), "QMessageBox \"\" titled \"Aviso esquecido\" showing \"Nenhuma resposta para mim\"");
    EXPECT_TRUE(d.timedOut);
    EXPECT_EQ(d.pending(), 1u);
    EXPECT_FALSE(box.isVisible()) << "closed by the watchdog";
}

TEST(ModalDriver, ForgottenScreenIsToldToTheHookWithItsClassTitleAndText)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), QStringLiteral("O arquivo não abriu"));
    box.setInformativeText(QStringLiteral("Tente de novo"));
    ModalDriver d(200);
    std::vector<QString> told;
    d.onForgotten = [&](const QString& what) { told.push_back(what); };
    box.exec();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(QStringLiteral("QMessageBox"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("\"Erro\""))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("O arquivo não abriu Tente de novo"))) << told[0].toStdString();
    EXPECT_EQ(d.forgotten, told);
    EXPECT_TRUE(d.timedOut);
    EXPECT_FALSE(box.isVisible());
}
