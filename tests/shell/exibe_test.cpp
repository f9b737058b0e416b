// Showing a parameters screen: the server clock against the local one, modal or not.

#include "modal_driver.h"
#include "module_fixture.h"

#include "foundation/routines.h"

#include <QDialog>

#include <gtest/gtest.h>

using testsupport::ModuleFixture;

namespace {
constexpr double kSecond = 1.0 / 86400;

struct Clocks : ModuleFixture {
    double server = 46000.5;
    double offset = 0; // local minus server
    int serverReads = 0;
    Clocks()
    {
        sync();
        shell::serverClock() = [this] {
            ++serverReads;
            return server;
        };
        shell::localClock() = [this] { return server + offset; };
    }
    ~Clocks()
    {
        shell::serverClock() = DataHoraServidor;
        shell::localClock() = db::nowDayNumber;
    }
    // Shows a screen and reports whether it became visible; a modal one is closed as soon as
    // it shows.
    bool show(bool modal, QPointer<QDialog>& screen)
    {
        screen = new QDialog;
        bool shown = false;
        testsupport::ModalDriver d;
        d.when([&](QWidget* w) { return screen && w == screen.data(); },
               [&](QWidget*) {
                   shown = true;
                   screen->reject();
               });
        shell::Exibe(screen, modal);
        if (!modal) shown = screen && screen->isVisible();
        return shown;
    }
};
} // namespace

TEST(Exibe, ClockToleranceOnTheModalPath)
{
    struct Case {
        const char* name;
        double offset;
        bool shown;
    };
    const Case cases[] = {
        {"server two hours ahead", -2.0 / 24, true},
        {"exactly 0.125 day behind", 0.125, true},
        {"exactly 0.125 day ahead", -0.125, true},
        {"three hours and a second behind", 0.125 + kSecond, false},
        {"three hours and a second ahead", -0.125 - kSecond, false},
    };
    for (const auto& c : cases) {
        Clocks f;
        f.offset = c.offset;
        QPointer<QDialog> screen;
        EXPECT_EQ(f.show(true, screen), c.shown) << c.name;
        EXPECT_TRUE(screen.isNull()) << c.name << ": the screen is destroyed either way";
        EXPECT_EQ(f.messages.size(), c.shown ? 0u : 1u) << c.name;
        if (!c.shown && !f.messages.empty()) {
            EXPECT_EQ(f.messages[0].text, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
            EXPECT_EQ(f.messages[0].type, widgets::MsgType::Warning);
            EXPECT_EQ(f.messages[0].buttons, int(widgets::Ok));
        }
        EXPECT_EQ(f.serverReads, 1) << c.name;
    }
}

TEST(Exibe, ModelessSkipsTheCheckButStillReadsTheServerClock)
{
    Clocks f;
    f.offset = 10.0 / 24;
    QPointer<QDialog> screen;
    EXPECT_TRUE(f.show(false, screen));
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(f.serverReads, 1);
    ASSERT_FALSE(screen.isNull()) << "a modeless screen stays after the call";
    delete screen.data();
}

TEST(Exibe, FailingServerClockLeavesTheScreenAlone)
{
    Clocks f;
    shell::serverClock() = [] () -> double { throw std::runtime_error("sem conexão"); };
    QPointer<QDialog> screen = new QDialog;
    EXPECT_THROW(shell::Exibe(screen, true), std::runtime_error);
    ASSERT_FALSE(screen.isNull()) << "neither shown nor destroyed";
    EXPECT_FALSE(screen->isVisible());
    delete screen.data();
}
