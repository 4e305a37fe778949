// The test manager's tool bar and its two small dialogs: the recording dialog, which must never
// empty an existing script before the recording is complete, and the execution dialog with its
// file chooser. Every modal question is answered through the test manager's dialog runner.

#include "testexecutiondialog.h"
#include "testmanagerrunner.h"
#include "testmanagertoolbar.h"
#include "teststartrecdialog.h"
#include "zavaction.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Names come in the order of the bar's own action list, so one list comparison checks both which
// actions are on the bar and how they are arranged. An action the bar owns but does not show is
// missing from the result.
QStringList actionNames(const QWidget *bar)
{
    QStringList names;
    for (const QAction *action : bar->actions())
        names << action->objectName();
    return names;
}

// True only when the file opens and write takes the full length, so a set-up that ran short stops
// in the caller's QVERIFY. QFile closes, and so flushes, as it goes out of scope, before the code
// under test looks at the file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

// The marker for a file that cannot be opened differs from an empty array, so a comparison can
// tell a script that vanished from one that was emptied.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Answers every dialog the code under test runs; records what it was shown.
struct Answers
{
    // Texts of message boxes only, in the order shown; a file dialog leaves no entry here.
    QStringList boxTexts;
    // Plays the user in a file dialog: it may set a directory or a selection on the dialog it
    // gets, and its return value becomes the dialog's result. Left unset, the file dialog counts
    // as cancelled.
    std::function<int(QFileDialog *)> chooser;
    int dialogs = 0;
};

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so every one starts with empty
// answers and a fresh runner. A test fills answers.chooser where it expects a file dialog,
// triggers the dialog under test, then checks its fields and answers.boxTexts.
class tst_TestManagerDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolBarLayout();
    void toolBarIconSize_data();
    void toolBarIconSize();
    void toolBarStartActionDisabled();
    void toolBarFreesItsActions();
    void toolBarIconFromImagesFolder();

    void recordingDialogDefaults();
    void recordingDialogAccept_data();
    void recordingDialogAccept();
    void recordingDialogChooser();

    void executionDialogValues();
    void executionDialogDisabled();
    void executionDialogChooser_data();
    void executionDialogChooser();

private:
    // The runner reads this member at the moment a dialog comes up, so a test can swap the chooser
    // between two clicks without installing a new runner.
    Answers answers;
    // One folder for the whole run. The tests here only pass its path on; those that write files
    // make a temporary folder of their own.
    QTemporaryDir temp;
};

void tst_TestManagerDialogs::init()
{
    // Choosers capture locals of their test by reference, so one left over from an earlier test
    // must be dropped before the runner could call it.
    answers = Answers();
    // The runner replaces the modal loop: it never executes the dialog, it only returns a result,
    // so no test waits for a user. The choice goes by type: OK for a message box, the chooser's
    // word for a file dialog, Rejected for anything else.
    TestManagerInternal::setDialogRunner([this](QDialog *dialog) {
        ++answers.dialogs;
        if (auto *box = qobject_cast<QMessageBox *>(dialog)) {
            answers.boxTexts << box->text();
            return int(QMessageBox::Ok);
        }
        if (auto *chooser = qobject_cast<QFileDialog *>(dialog))
            return answers.chooser ? answers.chooser(chooser) : int(QDialog::Rejected);
        return int(QDialog::Rejected);
    });
}

// Runs even when a check made the test return early, so neither the runner, which holds this
// object's pointer, nor a screen height set for one row reaches the next test.
void tst_TestManagerDialogs::cleanup()
{
    TestManagerInternal::setDialogRunner({});
    TestManagerInternal::setScreenHeight({});
}

void tst_TestManagerDialogs::toolBarLayout()
{
    TestManagerToolBar bar;
    QCOMPARE(bar.objectName(), QStringLiteral("TestManagerToolBar"));
    QCOMPARE(bar.windowTitle(), QStringLiteral("PGM2893"));
    QCOMPARE(bar.toggleViewAction()->text(), QStringLiteral("PGM3317"));
    // Start a replay first, start a recording second; stop and information wait off the bar.
    QCOMPARE(actionNames(&bar), (QStringList{QStringLiteral("TestManagerAction"), QStringLiteral("TestStartRecordingAction")}));
    QCOMPARE(bar.getStopRecordingAction()->objectName(), QStringLiteral("TestStopRecordingAction"));
    QCOMPARE(bar.getInformationAction()->objectName(), QStringLiteral("TestInformationDialog"));
    QCOMPARE(bar.getTestManagerAction()->text(), QStringLiteral("PGM2822 PGM3317"));
    QCOMPARE(bar.getStartRecordingAction()->text(), QStringLiteral("PGM3060 PGM3320 PGM3317"));
    QCOMPARE(bar.getStopRecordingAction()->text(), QStringLiteral("PGM3324 PGM3317"));
    QCOMPARE(bar.getInformationAction()->text(), QStringLiteral("PGM3317 PGM2703"));
    // No action has a parent, so Qt's parent and child clean-up will not delete them;
    // toolBarFreesItsActions checks that they go with the bar all the same.
    for (ZAVAction *action : {bar.getTestManagerAction(), bar.getInformationAction(), bar.getStartRecordingAction(),
                              bar.getStopRecordingAction()}) {
        QVERIFY2(!action->icon().isNull(), qPrintable(action->objectName()));
        QVERIFY(!action->parent());
    }
}

// The rows stand on both sides of the limit: 639 is the last height with the style's own size, 640
// the first with 48 pixels.
void tst_TestManagerDialogs::toolBarIconSize_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("large");
    QTest::newRow("a screen of 639 pixels keeps the style's size") << 639 << false;
    QTest::newRow("a screen of 640 pixels gets 48 pixels") << 640 << true;
    QTest::newRow("a tall screen gets 48 pixels") << 2160 << true;
}

void tst_TestManagerDialogs::toolBarIconSize()
{
    QFETCH(int, height);
    QFETCH(bool, large);
    // The height has to be in place before the bar is built, as the test reads the icon size
    // straight after construction.
    TestManagerInternal::setScreenHeight([height] { return height; });
    TestManagerToolBar bar;
    // Asked of the bar's own style instead of being written as a number, because this size differs
    // from one platform style to another.
    const int styleSize = bar.style()->pixelMetric(QStyle::PM_ToolBarIconSize, nullptr, &bar);
    QCOMPARE(bar.iconSize(), large ? QSize(48, 48) : QSize(styleSize, styleSize));
}

// The flag is a negative: true disables the start action and false enables it again. The stop
// action must stay usable meanwhile.
void tst_TestManagerDialogs::toolBarStartActionDisabled()
{
    TestManagerToolBar bar;
    bar.setStartActionDisabled(true);
    QVERIFY(!bar.getStartRecordingAction()->isEnabled());
    QVERIFY(bar.getStopRecordingAction()->isEnabled());
    bar.setStartActionDisabled(false);
    QVERIFY(bar.getStartRecordingAction()->isEnabled());
}

void tst_TestManagerDialogs::toolBarFreesItsActions()
{
    auto *bar = new TestManagerToolBar;
    // Actions off the bar as well as on it go with the bar.
    bar->removeAction(bar->getStartRecordingAction());
    bar->addAction(bar->getStopRecordingAction());
    // A QPointer turns null when its object is destroyed, so the loop after the delete can test
    // the four actions without touching freed memory. At this point the start and information
    // actions are off the bar and the other two are on it.
    QList<QPointer<QAction>> actions{bar->getTestManagerAction(), bar->getInformationAction(),
                                     bar->getStartRecordingAction(), bar->getStopRecordingAction()};
    delete bar;
    for (const QPointer<QAction> &action : actions)
        QVERIFY(action.isNull());
}

// A picture in an IMAGES folder below the current directory takes the place of the built-in one of
// the same name. Only the stop picture is planted, so the start picture must still match the
// resource.
void tst_TestManagerDialogs::toolBarIconFromImagesFolder()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("IMAGES")));
    const QString planted = work.path() + QStringLiteral("/IMAGES/test_manager_stop.png");
    QImage blue(48, 48, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    QVERIFY(blue.save(planted));

    const QString before = QDir::currentPath();
    // The current directory belongs to the whole process. It is changed just for the bar's
    // construction and set back before the comparisons, so a failing one cannot leave later tests
    // in a folder that has been deleted.
    QVERIFY(QDir::setCurrent(work.path()));
    TestManagerToolBar bar;
    QVERIFY(QDir::setCurrent(before));

    const QImage shown = bar.getStopRecordingAction()->icon().pixmap(48, 48).toImage();
    // The expected picture takes the same way through QIcon and pixmap(48, 48) as the shown one,
    // so both images have been through the same conversions and can be compared directly.
    const QImage expected = QIcon(QPixmap(planted)).pixmap(48, 48).toImage();
    QCOMPARE(shown, expected);
    // The other pictures still come with the library.
    const QImage builtIn = QIcon(QPixmap(QStringLiteral(":/IMAGES/test_manager_start.png"))).pixmap(48, 48).toImage();
    QCOMPARE(bar.getStartRecordingAction()->icon().pixmap(48, 48).toImage(), builtIn);
}

void tst_TestManagerDialogs::recordingDialogDefaults()
{
    // The description is handed in as rich text and read back as plain text: the bold tags go and
    // the entity becomes a single ampersand.
    TestStartRecDialog dialog(temp.path(), QStringLiteral("S42"), QStringLiteral("<b>Pick</b> &amp; pack"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3320"));
    QCOMPARE(dialog.minimumSize(), QSize(320, 200));
    QCOMPARE(dialog.maximumSize(), QSize(320, 200));
    // The default name varies, so only its form is checked: groups of 4, 2, 2 and 6 digits between
    // TEST_ and .xml. The anchors also rule out a folder in front of the name.
    const QRegularExpression name(QStringLiteral("^TEST_\\d{4}-\\d{2}-\\d{2}-\\d{6}\\.xml$"));
    QVERIFY2(name.match(dialog.getValue(QStringLiteral("Filename"))).hasMatch(),
             qPrintable(dialog.getValue(QStringLiteral("Filename"))));
    QCOMPARE(dialog.getValue(QStringLiteral("SessionID")), QStringLiteral("S42"));
    QCOMPARE(dialog.getValue(QStringLiteral("Description")), QStringLiteral("Pick & pack"));
    QCOMPARE(dialog.getValue(QStringLiteral("TransferClipboard")), QStringLiteral("0"));
    dialog.findChild<QCheckBox *>(QStringLiteral("TransferClipboard"))->setChecked(true);
    QCOMPARE(dialog.getValue(QStringLiteral("TransferClipboard")), QStringLiteral("1"));
    // A name without a field gives an empty string, not an error.
    QCOMPARE(dialog.getValue(QStringLiteral("NoSuchField")), QString());
    // The button beside the name is no readable kind.
    QCOMPARE(dialog.getValue(QStringLiteral("FilenameChooser")), QString());
}

// The refused rows fail in three ways: a plain file stands where a folder is needed, the name
// belongs to a folder, or nothing is left of the name once blanks are ignored.
void tst_TestManagerDialogs::recordingDialogAccept_data()
{
    QTest::addColumn<QString>("fileName"); // relative to the script folder; "@" is the temporary folder
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a new file in the script folder") << QStringLiteral("new.xml") << true;
    QTest::newRow("an existing script") << QStringLiteral("existing.xml") << true;
    QTest::newRow("a folder not made yet") << QStringLiteral("later/deeper/new.xml") << true;
    QTest::newRow("an absolute path") << QStringLiteral("@/elsewhere.xml") << true;
    QTest::newRow("a path below a plain file") << QStringLiteral("plain/new.xml") << false;
    QTest::newRow("an existing folder") << QStringLiteral("folder") << false;
    QTest::newRow("no name") << QStringLiteral("  ") << false;
}

// Calls dialogAccept directly, without running the dialog, and reads the outcome from result().
// Each row has its own folder, so the directories one row creates cannot help the next.
void tst_TestManagerDialogs::recordingDialogAccept()
{
    QFETCH(QString, fileName);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString scripts = dir.path() + QStringLiteral("/scripts");
    QVERIFY(QDir().mkpath(scripts + QStringLiteral("/folder")));
    const QByteArray kept("<Root><UserInput_000001/></Root>");
    QVERIFY(writeFile(scripts + QStringLiteral("/existing.xml"), kept));
    QVERIFY(writeFile(scripts + QStringLiteral("/plain"), "not a folder"));
    // The row "@/elsewhere.xml" becomes an absolute path beside the scripts folder; the other rows
    // hold no @ and stay relative.
    fileName.replace(QLatin1Char('@'), dir.path());

    TestStartRecDialog dialog(scripts, QString(), QString());
    dialog.findChild<QLineEdit *>(QStringLiteral("Filename"))->setText(fileName);
    dialog.dialogAccept();
    // A QDialog starts with the result Rejected, so a refused accept shows as an unchanged result.
    QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
    QCOMPARE(answers.boxTexts.size(), accepted ? 0 : 1);
    if (!accepted)
        QCOMPARE(answers.boxTexts.first(), QStringLiteral("KRT2091"));
    // Nothing of an existing script goes before the recording is complete, and no file is left behind.
    QCOMPARE(readFile(scripts + QStringLiteral("/existing.xml")), kept);
    // The row for the existing script is left out because its file must be there. The check is
    // isFile and not exists, since the row "folder" names a directory that stays.
    if (fileName != QLatin1String("existing.xml"))
        QVERIFY(!QFileInfo(TestStartRecDialog::resolveScriptPath(scripts, fileName)).isFile());
}

void tst_TestManagerDialogs::recordingDialogChooser()
{
    TestStartRecDialog dialog(temp.path(), QString(), QString());
    const QString original = dialog.getValue(QStringLiteral("Filename"));
    auto *button = dialog.findChild<QPushButton *>(QStringLiteral("FilenameChooser"));
    QVERIFY(button);

    QString startedAt;
    // The chooser only notes what it sees and the checks follow after the click: QVERIFY and
    // QCOMPARE contain a bare return and so do not compile in a lambda that returns an int.
    answers.chooser = [&](QFileDialog *chooser) {
        startedAt = chooser->directory().absolutePath();
        return int(QDialog::Rejected);
    };
    button->click();
    QCOMPARE(startedAt, QDir(temp.path()).absolutePath());
    // After a cancelled chooser the proposed name must still stand.
    QCOMPARE(dialog.getValue(QStringLiteral("Filename")), original);

    const QString chosen = temp.path() + QStringLiteral("/chosen.xml");
    bool saving = false;
    answers.chooser = [&](QFileDialog *chooser) {
        saving = chooser->acceptMode() == QFileDialog::AcceptSave;
        // The chosen file does not exist, which suits a dialog in save mode. Its absolute path is
        // expected in the name field unchanged.
        chooser->selectFile(chosen);
        return int(QDialog::Accepted);
    };
    button->click();
    QVERIFY(saving);
    QCOMPARE(dialog.getValue(QStringLiteral("Filename")), chosen);
}

void tst_TestManagerDialogs::executionDialogValues()
{
    // The dialog gets a pointer to this QDir and may change it, as the chooser test shows.
    // Declared first, it outlives the dialog.
    QDir folder(temp.path());
    TestExecutionDialog dialog(nullptr, QStringLiteral("a.xml"), &folder, false);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("PGM3317"));
    QCOMPARE(dialog.getValue(QStringLiteral("objFilename")), QStringLiteral("a.xml"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStarttyp")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStartSession")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStart")), QStringLiteral("1"));
    QCOMPARE(dialog.getValue(QStringLiteral("objEnumerate")), QStringLiteral("0"));
    QCOMPARE(dialog.getValue(QStringLiteral("nothing")), QString());
    // A combo box answers its item's data, never its text.
    dialog.findChild<QComboBox *>(QStringLiteral("objStarttyp"))->setCurrentIndex(1);
    dialog.findChild<QComboBox *>(QStringLiteral("objStartSession"))->setCurrentIndex(1);
    dialog.findChild<QCheckBox *>(QStringLiteral("objEnumerate"))->setChecked(true);
    // The item at index 1 answers "2", which shows that the value is neither the index nor a count
    // of positions.
    QCOMPARE(dialog.getValue(QStringLiteral("objStarttyp")), QStringLiteral("2"));
    QCOMPARE(dialog.getValue(QStringLiteral("objStartSession")), QStringLiteral("1"));
    QCOMPARE(dialog.getValue(QStringLiteral("objEnumerate")), QStringLiteral("1"));
    // The recording dialog's reader passes combo boxes over.
    TestStartRecDialog recording(temp.path(), QString(), QString());
    auto *combo = new QComboBox(&recording);
    combo->setObjectName(QStringLiteral("SessionID"));
    combo->addItem(QStringLiteral("x"), QStringLiteral("y"));
    QCOMPARE(recording.getValue(QStringLiteral("SessionID")), QString());
}

// With the last argument true, only the start type stays open to change, yet the dialog can still
// be confirmed with OK.
void tst_TestManagerDialogs::executionDialogDisabled()
{
    QDir folder(temp.path());
    TestExecutionDialog dialog(nullptr, QStringLiteral("a.xml"), &folder, true);
    QVERIFY(dialog.findChild<QComboBox *>(QStringLiteral("objStarttyp"))->isEnabled());
    for (const char *name : {"objFilename", "objFilenameChooser", "objStartSession", "objStart", "objEnumerate"})
        QVERIFY2(!dialog.findChild<QWidget *>(QLatin1String(name))->isEnabled(), name);
    // This dialog runs its own event loop in exec, not the runner. The timer is set beforehand and
    // fires once that loop turns, otherwise exec would wait for a click that never comes.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
}

void tst_TestManagerDialogs::executionDialogChooser_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("accept");
    QTest::newRow("three files joined") << QStringList{QStringLiteral("A1.xml"), QStringLiteral("B1.xml"),
                                                       QStringLiteral("C1.xml")} << true;
    QTest::newRow("one file") << QStringList{QStringLiteral("B1.xml")} << true;
    QTest::newRow("cancelled") << QStringList{QStringLiteral("A1.xml")} << false;
}

void tst_TestManagerDialogs::executionDialogChooser()
{
    QFETCH(QStringList, chosen);
    QFETCH(bool, accept);
    QTemporaryDir dir;
    const QString sub = dir.path() + QStringLiteral("/scripts");
    QVERIFY(QDir().mkpath(sub));
    for (const QString &name : {QStringLiteral("A1.xml"), QStringLiteral("B1.xml"), QStringLiteral("C1.xml")})
        QVERIFY(writeFile(sub + QLatin1Char('/') + name, "<Root/>"));
    QDir folder(dir.path());
    TestExecutionDialog dialog(nullptr, QStringLiteral("old.xml"), &folder, false);

    answers.chooser = [&](QFileDialog *chooser) {
        // The directory is set first because the names that follow are relative to it.
        chooser->setDirectory(sub);
        QStringList quoted;
        for (const QString &name : chosen)
            quoted << QLatin1Char('"') + name + QLatin1Char('"');
        // Several names go in as one text, each in quotes with blanks between, the form the file
        // dialog's name field uses for a multiple selection: "A1.xml" "B1.xml" "C1.xml". A single
        // name goes in bare.
        chooser->selectFile(chosen.size() == 1 ? chosen.first() : quoted.join(QLatin1Char(' ')));
        return int(accept ? QDialog::Accepted : QDialog::Rejected);
    };
    dialog.findChild<QPushButton *>(QStringLiteral("objFilenameChooser"))->click();

    // Cancelling must leave both outputs alone, the name field and the caller's folder.
    if (!accept) {
        QCOMPARE(dialog.getValue(QStringLiteral("objFilename")), QStringLiteral("old.xml"));
        QCOMPARE(folder.path(), dir.path());
        return;
    }
    // Expected are absolute paths with the platform's separators, joined by semicolons in the
    // order chosen; with one file there is no semicolon.
    QStringList expected;
    for (const QString &name : chosen)
        expected << QDir::toNativeSeparators(QDir(sub).absoluteFilePath(name));
    QCOMPARE(dialog.getValue(QStringLiteral("objFilename")), expected.join(QLatin1Char(';')));
    // The caller's folder follows the last file chosen.
    QCOMPARE(folder.path(), expected.last());
}

// Creates the QApplication that widgets need and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_TestManagerDialogs)
#include "tst_testmanagerdialogs.moc"
