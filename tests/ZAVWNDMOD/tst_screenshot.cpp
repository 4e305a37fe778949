// The screenshot dialog: pictures of the active window or a sub-window, saving in the format of
// the chosen filter, the last file kept only after a real save, printing and the clipboard.

#include "beepsink.h"
#include "screenshot.h"
#include "wndmoddialogs.h"
#include "wndmodfixtures.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"

#include <QClipboard>
#include <QImageReader>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include "testsupport.h"

namespace {

// Stands in for the real sound output, so tests can count the sounds and the run stays silent.
class RecordingSink : public BeepSink
{
public:
    void play(int type) override { played.append(type); }
    QList<int> played;
};

} // namespace

class tst_Screenshot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void picturesTheChosenWindow();
    void saveUsesTheChosenFilter_data();
    void saveUsesTheChosenFilter();
    void nextSaveStartsAtTheLastFile();
    void failedSaveSaysSoAndKeepsTheLastFile();
    void newPictureAfterTheDelay();
    void printOnlyWhenAccepted();
    void clipboardAndClose();

private:
    QString lastSavePath() const;

    QTemporaryDir mDir;
    // The window to be pictured. The dialog gets plain pointers to it and to mSettings, so both
    // must outlive the dialog.
    std::unique_ptr<QWidget> mCapture;
    std::unique_ptr<ZAVConfig> mSettings;
    // Turns null by itself when the dialog is deleted, which is how clipboardAndClose() sees that
    // closing has freed it.
    QPointer<Screenshot> mDialog;
    RecordingSink mSink;
    QStringList mWarnings;
    // What the replaced file dialog answers: this name and the filter below. An empty name means
    // that the user cancelled. Neither is reset between tests, so each test that saves sets what
    // it needs.
    QString mAnswerName;
    QString mAnswerFilter;
    QString mAskedStart;
};

// Installs the replacements once for all tests. No real dialog or message box may open, as it
// would wait for a user.
void tst_Screenshot::initTestCase()
{
    QVERIFY(mDir.isValid());
    WndModTest::silenceOffscreenNotes();
    BeepSink::setCurrent(&mSink);
    Screenshot::setShortDelay(10);
    WndModInternal::setSaveFileAsker([this](QWidget *, const QString &caption, const QString &start, const QString &filters,
                                            QString *selected) {
        mAskedStart = start;
        // QCOMPARE leaves its function with a bare return, which the surrounding lambda cannot do
        // because it returns a string. Inside this inner void lambda a mismatch is still recorded
        // as a failure, and the answer is given all the same.
        [&] {
            QCOMPARE(caption, QStringLiteral("PGM3029"));
            QCOMPARE(filters, QStringLiteral("*.png;;*.bmp;;*.jpg"));
        }();
        *selected = mAnswerFilter;
        return mAnswerName;
    });
    WndModInternal::setBoxRunner([this](QMessageBox &box) { mWarnings << box.text(); });
}

// Order matters: the window must be shown and active before the dialog is built, because the
// dialog takes its first picture of the active window straight away.
void tst_Screenshot::init()
{
    mCapture = std::make_unique<QLabel>(QStringLiteral("capture me"));
    mCapture->setStyleSheet(QStringLiteral("background: red;"));
    mCapture->resize(120, 80);
    mCapture->show();
    QApplication::setActiveWindow(mCapture.get());
    QVERIFY(QTest::qWaitForWindowActive(mCapture.get(), ZavTest::hangBoundMs()));
    mSettings = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("settings.xml")));
    mSettings->setDefaultGroupPrefix(QStringLiteral("Instances/A"));
    mDialog = new Screenshot(nullptr, Qt::Dialog, mCapture.get(), mSettings.get());
    // Cleared after the dialog is built, so the tests count only sounds and warnings that come
    // later.
    mSink.played.clear();
    mWarnings.clear();
}

// The dialog goes first, as it was given the window and the settings. Removing the file lets the
// next test start without a last save path.
void tst_Screenshot::cleanup()
{
    delete mDialog.data();
    mSettings.reset();
    mCapture.reset();
    QFile::remove(mDir.filePath(QStringLiteral("settings.xml")));
}

QString tst_Screenshot::lastSavePath() const
{
    return mSettings->valueDefault(QStringLiteral("Screenshot/LastSavePath")).toString();
}

void tst_Screenshot::picturesTheChosenWindow()
{
    // The first picture is taken at once, of the active window, and shown application-modal.
    QVERIFY(mDialog->isVisible());
    QVERIFY(mDialog->testAttribute(Qt::WA_ShowModal));
    QVERIFY(mDialog->getActiveWindowChoice()->isChecked());
    QCOMPARE(mDialog->getPicture().size(), mCapture->size());
    QVERIFY(!mDialog->getPreviewLabel()->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(mSink.played.isEmpty());

    mDialog->getSubWindowChoice()->setChecked(true);
    // A new size, so the picture checked below cannot be the one taken when the dialog opened.
    mCapture->resize(150, 90);
    mDialog->shootScreen();
    QCOMPARE(mDialog->getPicture().size(), QSize(150, 90));
    // The point lies near the corner, away from the label's text, where only the red background
    // shows.
    QCOMPARE(mDialog->getPicture().toImage().pixelColor(5, 5), QColor(Qt::red));

    // Without a window to picture the picture is empty.
    auto nothing = std::make_unique<Screenshot>(nullptr, Qt::Dialog, nullptr, nullptr);
    nothing->getSubWindowChoice()->setChecked(true);
    nothing->shootScreen();
    QVERIFY(nothing->getPicture().isNull());
}

void tst_Screenshot::saveUsesTheChosenFilter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");

    // "shot" with "*.jpg" is written as "shot.jpg". The last column is the name QImageReader uses
    // for the format, hence "jpeg" and not "jpg".
    QTest::newRow("a name without dot gets the filter's extension") << "shot" << "*.jpg" << "shot.jpg" << QByteArray("jpeg");
    QTest::newRow("the filter decides the format whatever the name says")
        << "shot.png" << "*.bmp" << "shot.png" << QByteArray("bmp");
    QTest::newRow("a png") << "other.png" << "*.png" << "other.png" << QByteArray("png");
}

void tst_Screenshot::saveUsesTheChosenFilter()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);

    // Saved where the user chose, as the user's umask (022 at the start) makes files, not with
    // the program's private one.
    const QByteArray savedStart = qgetenv("ZAV_START_UMASK");
    const mode_t savedUmask = ::umask(022);
    // The umask and the environment belong to the whole process, so they are put back even when a
    // check below returns early.
    auto restore = qScopeGuard([&] {
        ::umask(savedUmask);
        if (savedStart.isEmpty())
            qunsetenv("ZAV_START_UMASK");
        else
            qputenv("ZAV_START_UMASK", savedStart);
    });
    qunsetenv("ZAV_START_UMASK");
    ZAVProgramFolder::keepFilesPrivate();

    mAnswerName = mDir.filePath(name);
    mAnswerFilter = filter;
    mDialog->saveScreenshot();
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(mDir.filePath(written)).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permissions. A file made with 0666 under
    // umask 022 ends up as 0666 & ~022 = 0644.
    QCOMPARE(int(info.st_mode & 07777), 0644);
    QImageReader reader(mDir.filePath(written));
    // Without this the reader would go by the extension first, but in the second row "shot.png"
    // holds a bmp.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QCOMPARE(image.size(), mCapture->size());
    QCOMPARE(lastSavePath(), mDir.filePath(written));
    QVERIFY(mWarnings.isEmpty());
    // The folder is shared by all rows and tests, so a file left here could pass for the result of
    // a later save.
    QFile::remove(mDir.filePath(written));
}

void tst_Screenshot::nextSaveStartsAtTheLastFile()
{
    mAnswerName = QString(); // cancelled: nothing written, nothing kept
    mDialog->saveScreenshot();
    // With no last file the dialog starts in the current folder with a default name.
    QCOMPARE(mAskedStart, QDir::currentPath() + QStringLiteral("/PGM3031"));
    QCOMPARE(lastSavePath(), QString());

    mAnswerName = mDir.filePath(QStringLiteral("first.png"));
    mAnswerFilter = QStringLiteral("*.png");
    mDialog->saveScreenshot();
    mAnswerName = QString();
    // Cancelled as well. This call is only made to see which start path is offered after the real
    // save.
    mDialog->saveScreenshot();
    QCOMPARE(mAskedStart, mDir.filePath(QStringLiteral("first.png")));
}

void tst_Screenshot::failedSaveSaysSoAndKeepsTheLastFile()
{
    mAnswerName = mDir.filePath(QStringLiteral("good.png"));
    mAnswerFilter = QStringLiteral("*.png");
    mDialog->saveScreenshot();
    QCOMPARE(lastSavePath(), mDir.filePath(QStringLiteral("good.png")));

    // The folders do not exist, so the file cannot be opened for writing, while the filter is
    // still a valid one.
    mAnswerName = mDir.filePath(QStringLiteral("no/such/folder/bad.png"));
    mDialog->saveScreenshot();
    QCOMPARE(mWarnings.size(), 1);
    QVERIFY2(mWarnings.first().contains(QLatin1String("bad.png")), qPrintable(mWarnings.first()));
    QCOMPARE(lastSavePath(), mDir.filePath(QStringLiteral("good.png")));
}

void tst_Screenshot::newPictureAfterTheDelay()
{
    mDialog->getSubWindowChoice()->setChecked(true);
    // Differs from the 120 x 80 set in init(), so the size proves that a new picture was taken.
    mCapture->resize(60, 40);
    mDialog->newScreenshot();
    QVERIFY(!mDialog->isVisible());
    QVERIFY(!mDialog->getNewButton()->isEnabled());
    // The dialog comes back only after the delay, which initTestCase() has cut down, and that
    // needs a running event loop.
    ZAV_TRY_VERIFY(mDialog->isVisible());
    QVERIFY(mDialog->getNewButton()->isEnabled());
    QCOMPARE(mDialog->getPicture().size(), QSize(60, 40));
    QVERIFY(mSink.played.isEmpty());

    // A picture after a delay of its own rings the bell.
    mDialog->getDelayBox()->setValue(3);
    // Calls the shot directly, so the chosen delay decides about the bell but is not waited for.
    mDialog->shootScreen();
    QCOMPARE(mSink.played.size(), 1);
}

void tst_Screenshot::printOnlyWhenAccepted()
{
    const QString pdf = mDir.filePath(QStringLiteral("printed.pdf"));
    bool accept = false;
    int dialogs = 0;
    // The runner refers to locals of this test, so it is removed again at the end.
    WndModInternal::setDialogRunner([&](QDialog &dialog) {
        ++dialogs;
        auto *print = qobject_cast<QPrintDialog *>(&dialog);
        if (print) {
            [&] { QCOMPARE(print->printer()->pageLayout().orientation(), QPageLayout::Landscape); }();
            // The output is sent to the file even in the refused run, so the missing file
            // afterwards shows that nothing was printed, not that it went elsewhere.
            print->printer()->setOutputFormat(QPrinter::PdfFormat);
            print->printer()->setOutputFileName(pdf);
        }
        return accept;
    });
    mDialog->printScreenshot();
    QCOMPARE(dialogs, 1);
    QVERIFY(!QFile::exists(pdf));
    accept = true;
    mDialog->printScreenshot();
    QVERIFY(QFileInfo(pdf).size() > 0);
    WndModInternal::setDialogRunner({});
}

void tst_Screenshot::clipboardAndClose()
{
    mDialog->clipboardScreenshot();
    QCOMPARE(QApplication::clipboard()->pixmap().size(), mCapture->size());

    QSignalSpy closing(mDialog.data(), &Screenshot::closing);
    mDialog->close();
    QCOMPARE(closing.count(), 1);
    // Closing only schedules the deletion, and no event loop is running here, so the pending
    // delete is carried out by hand. cleanup() then deletes a null pointer, which does nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!mDialog);
}

QTEST_MAIN(tst_Screenshot)
#include "tst_screenshot.moc"
