#pragma once
// Runs a command-line tool (pdfinfo, pdftotext, ...) and gives what it printed, or a text
// saying it failed, which no expectation matches.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace testsupport
