// The start centre program: one per user and installation, then the main window's start.

#include "logmodule.h"
#include "marvolt.h"
#include "singleinstance.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

// Exit codes: 41 when the instance lock reports an error, 40 for an already running start centre
// in test mode, 0 in that case outside it, otherwise the result of initVodevEverer or of the event
// loop.
int main(int argc, char **argv)
{
    ZAVProgramFolder::keepFilesPrivate();
    QApplication app(argc, argv);
    const QString module = QStringLiteral("MARVOLT");
    // Needs the QApplication above it: applicationDirPath has no answer before an application
    // object exists.
    ZAVSingleInstance instance(QCoreApplication::applicationDirPath());
    bool restart = false;
    bool testMode = false;
    // The test is for contained text, so "--TestXML" counts as well as "-TestXML".
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        restart = restart || argument.contains("-RestartCleanup");
        testMode = testMode || argument.contains("-TestXML");
    }
    if (!instance.lockError().isEmpty()) {
        const QString text = instance.lockError() + QStringLiteral(". Program abort.");
        ZAVLOG(FATAL, module) << text;
        std::fputs(text.toLocal8Bit().constData(), stderr);
        std::fputs("\n", stderr);
        if (!testMode)
            Marvolt::showMessage(QMessageBox::Critical, nullptr,
                                 QCoreApplication::translate("ZAV", "Zavira Vodev Everer"), text);
        return 41;
    }
    if (instance.isRunning()) {
        if (!restart) {
            const QString text = QCoreApplication::translate("ZAV", "Application is already running. Program abort.");
            ZAVLOG(WARNING, module) << text;
            // Test mode reports on stdout and leaves before the running start centre is activated
            // and before a box could wait for an answer.
            if (testMode) {
                std::fputs(text.toLocal8Bit().constData(), stdout);
                std::fputs("\n", stdout);
                std::fflush(stdout);
                return 40;
            }
            // The running start centre comes to the front.
            instance.sendMessage(QStringLiteral("ACTIVATE"), 2000);
            Marvolt::showMessage(QMessageBox::Warning, nullptr, QCoreApplication::translate("ZAV", "Zavira Vodev Everer"),
                                 text);
            return 0;
        }
        // The old start centre is ending: take its place once it has released the lock.
        instance.takeLockWhenFree();
    }

    // The code outlives the inner block so that the window is destroyed first, while the
    // application object and the instance lock still exist.
    int code = 0;
    {
        Marvolt window(argc, argv);
        instance.setActivationWindow(&window, true);
        QCoreApplication::setApplicationVersion(Marvolt::applicationVersionText());
        QCoreApplication::setApplicationName(QStringLiteral("Zavira Vodev Everer"));
        // A zero timer fires once events are processed, so the slot is queued here but does not
        // run inside this statement.
        QTimer::singleShot(0, &window, &Marvolt::triggerUpdateAndInitProfiles);
        // A code other than 0 skips the event loop and becomes the exit code.
        code = window.initVodevEverer();
        if (code == 0)
            code = QCoreApplication::exec();
    }
    return code;
}
