/*
 * Holds one process-wide set of replaceable functions and a wait time behind a single mutex. The
 * setters store under the lock; the calls that run something copy the function out under the lock,
 * release it, and then run the copy or the built-in default. Replacing a function therefore
 * affects the next call and leaves one in progress alone.
 */
#include "typhorwindowhooks.h"

#include "cupspdfprintkit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct WindowHookState
{
    QMutex mutex;
    TyphorWindowHooks::BoxRunner boxRunner;
    TyphorWindowHooks::DialogRunner dialogRunner;
    TyphorWindowHooks::DirectoryAsker directoryAsker;
    TyphorWindowHooks::KitFactory kitFactory;
    std::function<void()> aboutQt;
    int lookupWait = 15000;
};

WindowHookState &windowHookState()
{
    // Built on first use, which C++ makes thread-safe, so hooks can be installed before anything
    // else has touched the state.
    static WindowHookState s;
    return s;
}

} // namespace

void TyphorWindowHooks::setBoxRunner(BoxRunner runner)
{
    QMutexLocker lock(&windowHookState().mutex);
    windowHookState().boxRunner = std::move(runner);
}

void TyphorWindowHooks::runBox(QMessageBox &box)
{
    // The inner block ends the lock before the box runs. QMutex is not recursive, so a runner that
    // opens another box or installs a hook while the lock was held would block on itself.
    BoxRunner runner;
    {
        QMutexLocker lock(&windowHookState().mutex);
        runner = windowHookState().boxRunner;
    }
    if (runner)
        runner(box);
    else
        box.exec();
}

void TyphorWindowHooks::setDialogRunner(DialogRunner runner)
{
    QMutexLocker lock(&windowHookState().mutex);
    windowHookState().dialogRunner = std::move(runner);
}

int TyphorWindowHooks::runDialog(QDialog &dialog)
{
    DialogRunner runner;
    {
        QMutexLocker lock(&windowHookState().mutex);
        runner = windowHookState().dialogRunner;
    }
    return runner ? runner(dialog) : dialog.exec();
}

void TyphorWindowHooks::setDirectoryAsker(DirectoryAsker asker)
{
    QMutexLocker lock(&windowHookState().mutex);
    windowHookState().directoryAsker = std::move(asker);
}

QString TyphorWindowHooks::askDirectory(QWidget *parent, const QString &caption, const QString &start)
{
    DirectoryAsker asker;
    {
        QMutexLocker lock(&windowHookState().mutex);
        asker = windowHookState().directoryAsker;
    }
    if (asker)
        return asker(parent, caption, start);
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void TyphorWindowHooks::setKitFactory(KitFactory factory)
{
    QMutexLocker lock(&windowHookState().mutex);
    windowHookState().kitFactory = std::move(factory);
}

std::shared_ptr<PdfPrintKit> TyphorWindowHooks::createKit()
{
    KitFactory factory;
    {
        QMutexLocker lock(&windowHookState().mutex);
        factory = windowHookState().kitFactory;
    }
    if (factory) {
        // A factory that returns null counts as having no answer: the call falls through to the
        // CUPS kit, so the caller gets a kit either way.
        if (std::shared_ptr<PdfPrintKit> kit = factory())
            return kit;
    }
    return std::make_shared<CupsPdfPrintKit>();
}

void TyphorWindowHooks::setAboutQtRunner(std::function<void()> runner)
{
    QMutexLocker lock(&windowHookState().mutex);
    windowHookState().aboutQt = std::move(runner);
}

void TyphorWindowHooks::showAboutQt()
{
    std::function<void()> runner;
    {
        QMutexLocker lock(&windowHookState().mutex);
        runner = windowHookState().aboutQt;
    }
    if (runner)
        runner();
    else
        QApplication::aboutQt();
}

void TyphorWindowHooks::setLookupWait(int ms)
{
    QMutexLocker lock(&windowHookState().mutex);
    // Keeps the stored wait positive: 200 is stored as 200, while 0 and -5 both become 15000.
    windowHookState().lookupWait = ms > 0 ? ms : 15000;
}

int TyphorWindowHooks::lookupWait()
{
    QMutexLocker lock(&windowHookState().mutex);
    return windowHookState().lookupWait;
}

void TyphorWindowHooks::reset()
{
    // One lock covers all six fields, so no other thread sees a half-reset set. The fields are
    // assigned directly because the setters would try to take the same mutex again.
    QMutexLocker lock(&windowHookState().mutex);
    WindowHookState &s = windowHookState();
    s.boxRunner = nullptr;
    s.dialogRunner = nullptr;
    s.directoryAsker = nullptr;
    s.kitFactory = nullptr;
    s.aboutQt = nullptr;
    s.lookupWait = 15000;
}
