#include "host_session.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace host {

namespace {

// The signal handler may only write to a pipe; the event loop reads it and does the work.
int g_pipe[2] = {-1, -1};
bool g_interrupted = false;
int g_mainLoops = 0;

extern "C" void onSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    // A second Ctrl+C while the screens close ends the program the plain way.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(sig, &plain, nullptr);
    errno = saved;
}

// Every window on screen goes, the modal ones through their own loops' ends, so that the
// exports return in their order; a window that opens while others close (a question, an
// error) goes on the next round. A modal dialog told to go while it was still being shown
// can be hidden and yet about to wait in its loop: it is told again.
void closeScreens()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!w->isVisible() && !(d && d->testAttribute(Qt::WA_ShowModal))) continue;
        if (d) d->done(QDialog::Rejected);
        else w->close();
    }
    if (g_mainLoops > 0) QCoreApplication::quit();
}

class Watch : public QObject {
public:
    Watch()
        : notifier_(g_pipe[0], QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, [this] { signalled(); });
        rounds_.setInterval(200);
        connect(&rounds_, &QTimer::timeout, this, [] { closeScreens(); });
    }

private:
    void signalled()
    {
        unsigned char byte = 0;
        while (::read(g_pipe[0], &byte, 1) == 1) {
            if (g_interrupted) continue;
            g_interrupted = true;
            std::printf("%s: closing the screens.\n", byte == SIGTERM ? "Terminated" : "Interrupted");
            closeScreens();
            rounds_.start();
        }
    }

    QSocketNotifier notifier_;
    QTimer rounds_;
};

QPointer<Watch> g_watch;

} // namespace

void installInterruptHandler()
{
    if (g_watch) return;
    if (::pipe(g_pipe) != 0) return;
    for (int fd : g_pipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_watch = new Watch;
    g_watch->setParent(qApp);
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() { return g_interrupted; }

MainLoopScope::MainLoopScope() { ++g_mainLoops; }
MainLoopScope::~MainLoopScope() { --g_mainLoops; }

} // namespace host
