/*
 * Prepares the texts the signal handler needs while the process is still healthy, and shows the
 * user reports left by earlier crashes. install() fills one process-wide state, which the other
 * methods read, and passes byte copies to the signal side. The handler notes its reports in a
 * pending list; showPendingReports() claims that list in a later process and gives each report
 * that still exists to the presenter. The report name is composed in install() and getDumpPath()
 * and taken apart in versionOfReport(), so these must change together.
 */
#include "dumpwriter.h"

#include "dumpwriter_p.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

struct InstalledState
{
    // Empty until install() has run; getDumpPath() and showPendingReports() test this.
    QString programPath;
    // Where reports and the pending list go: the program path, or for a program folder the user
    // cannot write (an installation) the same file name in the user's folder standing in for it.
    QString reportPath;
    QString title;
    QString version;
    QString kind;
    bool installed = false;
    // Stays true after the first scheduling, so a repeated install() does not queue the display
    // twice.
    bool reportScheduled = false;
    // Empty means the built-in message box.
    DumpWriter::ReportPresenter presenter;
};

InstalledState &state()
{
    // Constructed on first use, so it is ready even for a call made during static initialisation.
    static InstalledState s;
    return s;
}

QString pendingFileFor(const QString &programPath)
{
    return programPath + QStringLiteral("_pending_dumps.txt");
}

// The version that a report's file name carries: "<program>_<pid>_<version>_<kind>.dmp".
QString versionOfReport(const QString &dumpPath, const QString &fallback)
{
    QString name = QFileInfo(dumpPath).fileName();
    if (!name.endsWith(QLatin1String(".dmp")))
        return fallback;
    name.chop(4);
    const int kindAt = name.lastIndexOf(QLatin1Char('_'));
    // Covers both no underscore and one at the very start, which would leave nothing before the
    // kind.
    if (kindAt <= 0)
        return fallback;
    name.truncate(kindAt);
    const int versionAt = name.lastIndexOf(QLatin1Char('_'));
    if (versionAt < 0)
        return fallback;
    const QString version = name.mid(versionAt + 1);
    // A name like "app__minidump.dmp" has an empty version part and gets the fallback.
    return version.isEmpty() ? fallback : version;
}

bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void presentInMessageBox(const QString &dumpPath, const QString &title, const QString &version)
{
    const QString text = DumpWriter::reportText(dumpPath, version);
    if (headless()) {
        // Nobody could answer a box; the text goes where an operator looks.
        QTextDocument plain;
        // The report text is HTML; passing it through a document strips the tags for the terminal.
        plain.setHtml(text);
        std::fprintf(stderr, "%s: %s\n", title.toLocal8Bit().constData(),
                     plain.toPlainText().toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    // The active modal dialog becomes the parent, so the box is not blocked behind it.
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, QApplication::activeModalWidget());
    box.setTextFormat(Qt::RichText);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    QPushButton *showFile = box.addButton(QStringLiteral("Show File"), QMessageBox::ActionRole);
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    // Blocks until the box is closed, so several reports appear one after another.
    box.exec();
    if (box.clickedButton() == showFile)
        ZAVProgramFolder::openWithDesktopProgram(QUrl::fromLocalFile(QFileInfo(dumpPath).absolutePath()));
}

} // namespace

void DumpWriter::install(const QString &programPath, const QString &version, bool fullDump)
{
    InstalledState &s = state();
    s.programPath = programPath;
    s.reportPath = programPath;
    const QFileInfo program(programPath);
    const QString folder = ZAVProgramFolder::writableFolder(program.absolutePath());
    if (!folder.isEmpty() && folder != program.absolutePath())
        s.reportPath = folder + QLatin1Char('/') + program.fileName();
    s.title = program.fileName();
    s.version = version;
    s.kind = fullDump ? QStringLiteral("fulldump") : QStringLiteral("minidump");

    // Only a program with a user interface has somebody to tell at its next start.
    const bool withUserInterface = qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;

    DumpWriterInternal::Settings settings;
    // The process id is missing between prefix and suffix because the handler inserts it at crash
    // time, which keeps the name right after a fork.
    settings.prefix = QFile::encodeName(s.reportPath + QLatin1Char('_'));
    settings.suffix = QFile::encodeName(QStringLiteral("_%1_%2.dmp").arg(version, s.kind));
    // Left empty otherwise, which tells the handler to note nothing.
    if (withUserInterface)
        settings.pendingFile = QFile::encodeName(pendingFileFor(s.reportPath));
    settings.program = QFile::encodeName(programPath);
    settings.version = version.toUtf8();
    settings.kind = s.kind.toLatin1();
    settings.fullDump = fullDump;
    // The texts are copied into fixed buffers, so the local settings may go away afterwards.
    s.installed = DumpWriterInternal::applySettings(settings);
    if (!s.installed)
        std::fprintf(stderr, "%s: the crash handler could not be installed\n", s.title.toLocal8Bit().constData());

    // Programs with a user interface tell about earlier crashes once their event loop runs.
    if (!s.reportScheduled && withUserInterface) {
        s.reportScheduled = true;
        // A zero timer fires once the event loop runs; with the application as context it is
        // dropped if that is destroyed first.
        QTimer::singleShot(0, QCoreApplication::instance(), [] { DumpWriter::showPendingReports(); });
    }
}

bool DumpWriter::isInstalled()
{
    return state().installed;
}

QString DumpWriter::getDumpPath()
{
    const InstalledState &s = state();
    if (s.programPath.isEmpty())
        return QStringLiteral("test.dmp");
    // Asks for the process id on each call, so a forked child gets its own name, as in the
    // handler.
    return QStringLiteral("%1_%2_%3_%4.dmp").arg(s.reportPath).arg(::getpid()).arg(s.version, s.kind);
}

QString DumpWriter::getTitle()
{
    return state().title;
}

QString DumpWriter::getVersion()
{
    return state().version;
}

QStringList DumpWriter::takePendingReports(const QString &programPath)
{
    const QString pending = pendingFileFor(programPath);
    if (!QFileInfo::exists(pending))
        return QStringList();
    // Renaming claims the list: of several processes starting together, one shows it.
    const QString claimed = QStringLiteral("%1.%2").arg(pending).arg(::getpid());
    // Fails for a process that comes too late, as the list is already gone under its old name. A
    // crash after this starts a new list.
    if (!QFile::rename(pending, claimed))
        return QStringList();
    QFile file(claimed);
    QStringList reports;
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines) {
            const QString path = QFile::decodeName(line.trimmed());
            // The final newline yields an empty entry, which is dropped. A path can occur twice
            // when a process id is reused and the report was overwritten, and is then listed once.
            if (!path.isEmpty() && !reports.contains(path))
                reports.append(path);
        }
        file.close();
    }
    // Deletes the list, not the reports it names.
    file.remove();
    return reports;
}

void DumpWriter::showPendingReports()
{
    const InstalledState &s = state();
    if (s.programPath.isEmpty())
        return;
    // The handler writes its list beside reportPath, so it must be looked up there and not beside
    // the program.
    const QStringList reports = takePendingReports(s.reportPath);
    // A copy, so a presenter may be replaced while it is running.
    const ReportPresenter presenter = s.presenter ? s.presenter : ReportPresenter(&presentInMessageBox);
    for (const QString &report : reports) {
        // A report deleted in the meantime needs no message.
        if (QFileInfo::exists(report))
            presenter(report, s.title, versionOfReport(report, s.version));
    }
}

void DumpWriter::setReportPresenter(ReportPresenter presenter)
{
    // Passing an empty function brings back the message box.
    state().presenter = std::move(presenter);
}

QString DumpWriter::reportText(const QString &dumpPath, const QString &version)
{
    // The maker's support; the same name the loader and the about box show.
    const QString contact = QStringLiteral("<b>Zavira Software<br>Support hotline</b><br><br>");
    // Path and version are escaped because the result is shown as rich text. The arg() call
    // applies to the last literal alone, so a percent sign in the path is left as it is. The 'Show
    // File' mentioned below must match the button's label in presentInMessageBox().
    return QStringLiteral("<h3>Application failed!</h3>A core dump was written to file:<br><nobr>\"")
           + dumpPath.toHtmlEscaped() + QStringLiteral("\"</nobr><br><br>")
           + QStringLiteral("Please contact the hotline support of the following company:<br><br>") + contact
           + QStringLiteral("<b>Important!</b><br>Please include the following information with your error "
                            "description:<br>")
           + QStringLiteral("- the core dump file (see path above or click on 'Show File')<br>")
           + QStringLiteral("- the version number of this product: <b>%1</b><br>").arg(version.toHtmlEscaped());
}
