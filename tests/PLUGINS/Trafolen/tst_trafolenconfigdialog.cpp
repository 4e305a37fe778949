// The plug-in's settings dialog: the form from the plug-in configuration, the log switch, Ok and
// Cancel, the log-file chooser and a language change.
#include "configdialog.h"
#include "logmodule.h"
#include "trafolenfixture.h"
#include "trafolenhooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include "testsupport.h"

using namespace TrafolenTest;

namespace {

// Same order as kBoxes and as the "checked" column, so one index means the same option in all
// three. The log switch must stay last, because loadsTheForm() takes the expected state of path
// and button from checked.last().
const QStringList kOptions{"Triangularhandling", "Jojoprotection", "TransferPointCheck", "UseDirectRoute",
                           "CalculationLogEnabled"};
const QStringList kBoxes{"checkBoxTriangular", "checkBoxJojoProtection", "checkBoxTransferPoint",
                         "checkBoxUseDirectRoute", "checkBoxCalcLogging"};

// Puts "<" and ">" around every text id of the settings dialog.
class MarkTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // A null string means "no translation here", so texts of other contexts stay as they are.
        if (qstrcmp(context, "ConfigDialog") != 0)
            return QString();
        return QLatin1Char('<') + QString::fromLatin1(sourceText) + QLatin1Char('>');
    }
    // The base class reports a translator without loaded data as empty, and installTranslator()
    // sends no language change for an empty one.
    bool isEmpty() const override { return false; }
};

} // namespace

class tst_TrafolenConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadsTheForm_data();
    void loadsTheForm();
    void logSwitchDrivesPathAndButton();
    void okWritesEverythingCancelNothing();
    void twoInstanceGroupsShareTheSettings();
    void chooseLogFile_data();
    void chooseLogFile();
    void languageChange();

private:
    template<typename T>
    T *child(const char *name) const
    {
        // Searches everything below the tab widget, by type and name. The button box is looked up
        // from the dialog instead.
        const QObject *tabs = mDialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        return tabs->findChild<T *>(QLatin1String(name));
    }
    std::unique_ptr<Configs> mConfigs;
    std::unique_ptr<ConfigDialog> mDialog;
    // Log level and file age found by init(). They are global to the process and pressing Ok
    // changes them, so cleanup() puts them back.
    int mLevel = 0;
    int mAge = 0;
};

void tst_TrafolenConfigDialog::init()
{
    mLevel = LogModule::getCurrentLevel();
    mAge = LogModule::getCurrentMaxFileAge();
    mConfigs = std::make_unique<Configs>();
    mConfigs->plugin->setDefaultGroupPrefix(QStringLiteral("Default"));
    mDialog = std::make_unique<ConfigDialog>();
}

void tst_TrafolenConfigDialog::cleanup()
{
    // Hooks first, since their runners use the dialog; then the dialog, before the configurations
    // it was created with.
    TrafolenHooks::reset();
    mDialog.reset();
    mConfigs.reset();
    LogModule::setCurrentLevel(static_cast<LOGLEVEL>(mLevel));
    LogModule::setCurrentMaxFileAge(mAge);
}

void tst_TrafolenConfigDialog::loadsTheForm_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<QString>("path");

    QTest::newRow("no key stored: everything off, no path")
        << QVariantMap() << QList<bool>{false, false, false, false, false} << QString();
    QVariantMap all;
    for (const QString &key : kOptions)
        all.insert(key, true);
    all.insert(QStringLiteral("CalculationLogPath"), QStringLiteral("/var/log/tls/calc.log"));
    QTest::newRow("everything on with a path")
        << all << QList<bool>{true, true, true, true, true} << QStringLiteral("/var/log/tls/calc.log");
    // A stored path is shown even while the log is off, but its edit and button are then disabled.
    QTest::newRow("a path with the log off, one option on")
        << QVariantMap{{"UseDirectRoute", true}, {"CalculationLogPath", "calc.txt"}}
        << QList<bool>{false, false, false, true, false} << QStringLiteral("calc.txt");
}

void tst_TrafolenConfigDialog::loadsTheForm()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QList<bool>, checked);
    QFETCH(QString, path);
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        mConfigs->plugin->setValue(it.key(), it.value());
    // INFO and 9 differ from WARNING and 5, which the dialog uses when nothing is stored, so the
    // compares below show that the stored values were read.
    mConfigs->plugin->setDefaultValue(QStringLiteral("Logging/Level"), int(INFO));
    mConfigs->plugin->setDefaultValue(QStringLiteral("Logging/MaxFileAge"), 9);

    mDialog->openConfig(QStringLiteral("Instances/T1"));
    QVERIFY(mDialog->isVisible());
    QCOMPARE(mDialog->group(), QStringLiteral("Instances/T1"));
    QCOMPARE(mDialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->currentWidget()->objectName(),
             QStringLiteral("tab"));
    for (int i = 0; i < kBoxes.size(); ++i)
        QCOMPARE(child<QCheckBox>(qPrintable(kBoxes.at(i)))->isChecked(), checked.at(i));
    auto *edit = child<QLineEdit>("lineEditCalcLogPath");
    QCOMPARE(edit->text(), path);
    QCOMPARE(edit->isEnabled(), checked.last());
    QCOMPARE(child<QToolButton>("toolButtonBrowseLogFile")->isEnabled(), checked.last());
    QCOMPARE(child<QComboBox>("comboLogLevel")->currentData().toInt(), int(INFO));
    QCOMPARE(child<QSpinBox>("spinMaxFileAge")->value(), 9);
}

void tst_TrafolenConfigDialog::logSwitchDrivesPathAndButton()
{
    mDialog->openConfig(QString());
    auto *logging = child<QCheckBox>("checkBoxCalcLogging");
    auto *edit = child<QLineEdit>("lineEditCalcLogPath");
    auto *browse = child<QToolButton>("toolButtonBrowseLogFile");
    // Nothing is stored, so the box starts unchecked and this is a real toggle.
    logging->setChecked(true);
    QVERIFY(edit->isEnabled());
    QVERIFY(browse->isEnabled());
    edit->setText(QStringLiteral("/tmp/typed.log"));
    logging->setChecked(false);
    QVERIFY(!edit->isEnabled());
    QVERIFY(!browse->isEnabled());
    // The path typed before switching off is kept and stored.
    mDialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    // A disabled edit is still written: the switch controls whether the path can be edited, not
    // whether it is saved.
    QCOMPARE(mConfigs->plugin->value(QStringLiteral("CalculationLogPath")).toString(), QStringLiteral("/tmp/typed.log"));
    QCOMPARE(mConfigs->plugin->value(QStringLiteral("CalculationLogEnabled")).toBool(), false);
}

void tst_TrafolenConfigDialog::okWritesEverythingCancelNothing()
{
    // Kept so that the file can be opened a second time below.
    const QString file = mConfigs->plugin->fileName();
    mDialog->openConfig(QString());
    child<QCheckBox>("checkBoxTriangular")->setChecked(true);
    // Looks the entry up by its level, so the test does not depend on the order of the list.
    child<QComboBox>("comboLogLevel")->setCurrentIndex(child<QComboBox>("comboLogLevel")->findData(int(DEBUG)));
    child<QSpinBox>("spinMaxFileAge")->setValue(12);
    mDialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
    QVERIFY(!mDialog->isVisible());
    // Neither opening the dialog nor Cancel may write a key, although three inputs were changed.
    QVERIFY(mConfigs->plugin->allKeys().isEmpty());

    // The next opening shows the stored values again; Ok with nothing changed writes every key.
    mDialog->openConfig(QString());
    QVERIFY(!child<QCheckBox>("checkBoxTriangular")->isChecked());
    mDialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    QVERIFY(!mDialog->isVisible());

    // On disk, read back through a second configuration of the same file.
    ZAVConfig reread(file);
    reread.setDefaultGroupPrefix(QStringLiteral("Default"));
    for (const QString &key : kOptions) {
        // Checked separately because a missing key would also read as false; the same goes for the
        // empty path below.
        QVERIFY2(reread.contains(key), qPrintable(key));
        QCOMPARE(reread.value(key).toBool(), false);
    }
    QVERIFY(reread.contains(QStringLiteral("CalculationLogPath")));
    QCOMPARE(reread.value(QStringLiteral("CalculationLogPath")).toString(), QString());
    // WARNING and 5 are what the form shows with nothing stored. DEBUG and 12, entered before
    // Cancel, were dropped when the dialog opened again.
    QCOMPARE(reread.valueDefault(QStringLiteral("Logging/Level")).toInt(), int(WARNING));
    QCOMPARE(reread.valueDefault(QStringLiteral("Logging/MaxFileAge")).toInt(), 5);
    // Ok also applies the file age to the running log, not just to the file.
    QCOMPARE(LogModule::getCurrentMaxFileAge(), 5);
}

void tst_TrafolenConfigDialog::twoInstanceGroupsShareTheSettings()
{
    // Stands in for the modal loop: flips one box, accepts, and returns the result that
    // execConfig() hands back.
    TrafolenHooks::setDialogRunner([this](QDialog &dialog) {
        child<QCheckBox>("checkBoxJojoProtection")->toggle();
        dialog.accept();
        return dialog.result();
    });
    QCOMPARE(mDialog->execConfig(QStringLiteral("Instances/A")), int(QDialog::Accepted));
    QCOMPARE(mConfigs->plugin->value(QStringLiteral("Jojoprotection")).toBool(), true);
    // The second group starts from the true saved by the first, so the toggle ends at false. With
    // separate settings per group it would start at false and end at true.
    QCOMPARE(mDialog->execConfig(QStringLiteral("Instances/B")), int(QDialog::Accepted));
    QCOMPARE(mDialog->group(), QStringLiteral("Instances/B"));
    QCOMPARE(mConfigs->plugin->value(QStringLiteral("Jojoprotection")).toBool(), false);
    // The instance group is only remembered by the dialog; no settings are stored under it.
    const QStringList groups = mConfigs->plugin->childGroups();
    QVERIFY2(!groups.contains(QStringLiteral("Instances")), qPrintable(groups.join(',')));
}

void tst_TrafolenConfigDialog::chooseLogFile_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("shown");
    QTest::newRow("a chosen file replaces the path") << QStringLiteral("/srv/logs/run.log")
                                                     << QStringLiteral("/srv/logs/run.log");
    // A null string is what Qt's save file dialog returns when it is cancelled.
    QTest::newRow("a cancelled choice keeps the path") << QString() << QStringLiteral("/old/calc.log");
}

void tst_TrafolenConfigDialog::chooseLogFile()
{
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    // The browse button is enabled only with the log on, and click() does nothing on a disabled
    // button.
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogEnabled"), true);
    mConfigs->plugin->setValue(QStringLiteral("CalculationLogPath"), QStringLiteral("/old/calc.log"));
    QStringList asked;
    TrafolenHooks::setSaveFileChooser(
        [&](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            asked << (parent == mDialog.get() ? QStringLiteral("dialog") : QStringLiteral("other")) << caption << dir
                  << filter;
            return answer;
        });
    mDialog->openConfig(QString());
    child<QToolButton>("toolButtonBrowseLogFile")->click();
    // The chooser starts from the path in the edit. A second call would add four more entries, so
    // this also proves that it was asked once.
    QCOMPARE(asked, (QStringList{"dialog", "PGM2944", "/old/calc.log", "Text files (*.txt *.log)"}));
    QCOMPARE(child<QLineEdit>("lineEditCalcLogPath")->text(), shown);
}

void tst_TrafolenConfigDialog::languageChange()
{
    mDialog->openConfig(QString());
    auto *tabs = mDialog->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    // Without a translator the bare text id is shown.
    QCOMPARE(tabs->tabText(1), QStringLiteral("PGM2817"));
    MarkTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The change reaches the widgets as a posted event.
    ZAV_TRY_COMPARE(tabs->tabText(0), QStringLiteral("<PGM2987>"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("<PGM2817>"));
    QCOMPARE(child<QCheckBox>("checkBoxUseDirectRoute")->text(), QStringLiteral("<PGM3639>"));
    // The colon belongs to the text id, so it ends up inside the brackets.
    QCOMPARE(tabs->widget(1)->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("<PGM3049:>"));
    // The translator is a local object, so it is removed before it goes out of scope. Removal
    // triggers another language change, and the wait below covers it until the bare id is back.
    QCoreApplication::removeTranslator(&translator);
    ZAV_TRY_COMPARE(child<QCheckBox>("checkBoxTriangular")->text(), QStringLiteral("PGM2824"));
}

QTEST_MAIN(tst_TrafolenConfigDialog)
#include "tst_trafolenconfigdialog.moc"
