// The profile tree of the start centre's window and its rows: rows in display order and linked
// for Up and Down, the rows' texts and actions per kind, the settings-password guard, the
// automatic-start badge, hover while a menu is open, deleting profiles and plug-ins with the
// choice of a new default profile, and the service controller's start for a service plug-in.

#include "startcentretestsupport.h"

#include "addpluginspage.h"
#include "defaultprofilepage.h"
#include "mainctrldlg.h"
#include "newprofilepage.h"
#include "rowelement.h"
#include "teststartcentre.h"
#include "vodevevererwizard.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include "testsupport.h"

using StartCentreTest::Installation;

// Drives the real MainCtrlDlg and its RowElement rows without a user. A test adds Profile and
// Plugin records, calls buildProfileView() to turn them into linked rows, and then triggers
// actions, sends keys or events and compares rows, records and settings. Message boxes and dialogs
// are answered by hooks: messages are collected in mMessages and answered from mAnswers, so the
// answers must be queued before the action is triggered. A rebuild replaces the rows, so row
// pointers have to be fetched again from RowElement::firstRow() afterwards.
class TestProfileTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rowsInDisplayOrder();
    void pluginRowTexts_data();
    void pluginRowTexts();
    void actionsPerKind_data();
    void actionsPerKind();
    void guardedActions_data();
    void guardedActions();
    void autoStartBadge();
    void keysWalkTheRows();
    void hoverBlockedWhileMenuOpen();
    void languageChangeRenewsTexts();
    void deleteProfile_data();
    void deleteProfile();
    void runningPluginRefusesProfileDeletion();
    void deletePluginRebuilds();
    void serviceArguments_data();
    void serviceArguments();
    void serviceControllerMissing_data();
    void serviceControllerMissing();
    void newProfileAndPluginsThroughTheWizard();
    void buildReadsEachProfileSettingOnceAndWritesNothing();
    void doubleClickStartsTheLoader();

private:
    Profile *addProfile(const QString &id, const QString &name, const QString &version);
    Plugin *addPlugin(Profile *profile, const QString &name, bool service, const QString &info = QString(),
                      const QPixmap &icon = QPixmap());
    QAction *action(RowElement *row, const QString &name) const;
    QString writeFakePkexec();

    // Lives as long as the test object, because XDG_RUNTIME_DIR points to it for the whole run.
    QTemporaryDir mRuntime;
    // Declared before mTree, so that even without cleanup() the tree would be destroyed first and
    // the installation after it.
    std::unique_ptr<Installation> mInst;
    std::unique_ptr<MainCtrlDlg> mTree;
    // One string per message box, in the form title|text, in the order shown.
    QStringList mMessages;
    // Standard button values, taken from the front one per message box. When the list is empty the
    // hook falls back to Yes or Ok.
    QList<int> mAnswers;
    // Class names of the dialogs that guardedActions() has answered.
    QStringList mDialogs;
    // The PATH found at the start. cleanup() restores it and writeFakePkexec() builds on it.
    QByteArray mPath;
};

void TestProfileTree::initTestCase()
{
    QVERIFY(mRuntime.isValid());
    // Keeps per-user runtime files of this process and its children in the temporary folder and
    // out of the real session's.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(mRuntime.path()));
    mPath = qgetenv("PATH");
}

// The start parameters, language, password and hooks are static and would survive from one test to
// the next, so they are set anew before the tree is created.
void TestProfileTree::init()
{
    mInst = std::make_unique<Installation>();
    Marvolt::setStartParameters({});
    // serviceArguments() expects this value again as "-Language=ENU".
    Marvolt::setLanguage(QStringLiteral("ENU"));
    Marvolt::setSettingsPassword(QString());
    mMessages.clear();
    mDialogs.clear();
    mAnswers.clear();
    Marvolt::setMessageAnswer([this](QMessageBox::Icon, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons) {
        mMessages << title + QLatin1Char('|') + text;
        if (!mAnswers.isEmpty())
            return QMessageBox::StandardButton(mAnswers.takeFirst());
        // The default agrees to a question and closes a plain notice. deletePluginRebuilds()
        // relies on it: it queues no answer, and its deletions are confirmed.
        return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    // The name comes from the file, so "Scenor.so" gives a plug-in called Scenor. No description
    // or icon is returned; addPlugin() sets those when a test needs them.
    Plugin::setInformationRunner([](const QString &filePath, Profile *) {
        const QString name = QFileInfo(filePath).completeBaseName();
        return QHash<QString, QVariant>{{"Name", name}, {"InternalName", name}, {"Version", "1.0"}};
    });
    mTree = std::make_unique<MainCtrlDlg>();
}

// Takes things down in the reverse order of init(): the tree with its rows first, the installation
// last.
void TestProfileTree::cleanup()
{
    mTree.reset();
    // Objects released with deleteLater() are destroyed only when their event is handled. This
    // does it now, while the installation still exists, and not in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Marvolt::setMessageAnswer({});
    // Some tests install a dialog hook that refers to their local variables. It must not be called
    // once the test has returned, so it is removed here.
    Marvolt::setDialogAnswer({});
    Marvolt::setSettingsPassword(QString());
    Marvolt::setLanguage(QString());
    qputenv("PATH", mPath);
    mInst.reset();
}

// Registers the profile before setting name and version. An empty version is allowed and gives a
// row text that ends after "KRT2084: ".
Profile *TestProfileTree::addProfile(const QString &id, const QString &name, const QString &version)
{
    auto *profile = new Profile(id, nullptr);
    Profile::addProfile(profile);
    profile->setProfileName(name);
    profile->setVersion(version);
    return profile;
}

// Installs a library called name.so in the program's plug-in folder and adds it to the profile.
// Info and icon are set afterwards and so replace whatever adding brought. The result is null if
// the profile refuses the plug-in.
Plugin *TestProfileTree::addPlugin(Profile *profile, const QString &name, bool service, const QString &info,
                                   const QPixmap &icon)
{
    Plugin *plugin = profile->addPlugin(mInst->installPlugin(name, name + ".so"), service);
    if (plugin) {
        plugin->setPluginInfo(info);
        plugin->setIcon(icon);
    }
    return plugin;
}

// Finds an action by its object name, as listed in actionsPerKind_data(). Gives null when the row
// has no such action.
QAction *TestProfileTree::action(RowElement *row, const QString &name) const
{
    const QList<QAction *> actions = row->getActions();
    for (QAction *each : actions) {
        if (each->objectName() == name)
            return each;
    }
    return nullptr;
}

// Puts a shell script named pkexec first in the search path and returns the name of the file that
// will hold its arguments. That file does not exist until the script has run, so waiting for it
// means waiting for the start.
QString TestProfileTree::writeFakePkexec()
{
    // A stand-in for pkexec that records its arguments, one per line.
    const QString folder = mInst->dir.path() + "/fakebin";
    QDir().mkpath(folder);
    const QString script = folder + "/pkexec";
    // The arguments go to a temporary name and are moved when complete. A test that sees the .args
    // file can thus read it at once without catching half of it.
    Installation::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                                    "mv \"$0.args.tmp\" \"$0.args\"\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Built from the saved PATH and not from the current one. The fake's folder stands in front,
    // so it is found before a real pkexec.
    qputenv("PATH", QFile::encodeName(folder) + ':' + mPath);
    return script + ".args";
}

// Covers the empty tree first and then two profiles with three plug-ins. The rows run through the
// whole tree as one list: a profile, its plug-ins, the next profile.
void TestProfileTree::rowsInDisplayOrder()
{
    // No profiles: nothing, no focus.
    mTree->buildProfileView();
    QCOMPARE(mTree->topLevelItemCount(), 0);
    QVERIFY(!RowElement::firstRow());

    Profile *a = addProfile("A", "Lager", "2.6");
    addPlugin(a, "Scenor", false);
    addPlugin(a, "Tally", true);
    Profile *b = addProfile("B", "Test", "");
    addPlugin(b, "Picker", false);
    mTree->refreshProfileView();

    QStringList names;
    QList<RowElement *> rows;
    // Walks forward and checks at each step that the next row points back to this one, since Up
    // and Down depend on both links.
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext()) {
        names << row->getNameText();
        rows << row;
        if (row->getNext())
            QCOMPARE(row->getNext()->getPrev(), row);
    }
    // The suffix (PGM3207) marks the default profile and (PGM0189) a service plug-in.
    QCOMPARE(names, (QStringList{"Lager (PGM3207)", "Scenor", "Tally (PGM0189)", "Test", "Picker"}));
    QCOMPARE(RowElement::lastRow(), rows.last());
    QVERIFY(!rows.first()->getPrev());
    // None was default: the first profile became it and its row is marked.
    QVERIFY(a->isDefaultProfile());
    // The property has the value "default" for the default profile and "true" for another profile.
    QCOMPARE(rows.at(0)->property("profile").toString(), QStringLiteral("default"));
    QCOMPARE(rows.at(3)->property("profile").toString(), QStringLiteral("true"));
    QVERIFY(rows.at(0)->isProfile() && rows.at(3)->isProfile() && !rows.at(1)->isProfile());
    QVERIFY(rows.at(1)->isPlugin());
    // Profile rows: no tool tip, the version line also when empty.
    QCOMPARE(rows.at(0)->getInfoText(), QStringLiteral("KRT2084: 2.6"));
    QCOMPARE(rows.at(3)->getInfoText(), QStringLiteral("KRT2084: "));
    QVERIFY(rows.at(0)->toolTip().isEmpty());
    // Profiles are top-level items and plug-ins their children, so the first child of the second
    // item holds row 4, the Picker.
    QCOMPARE(mTree->itemWidget(mTree->topLevelItem(1)->child(0), 0), rows.at(4));
    // After a build the first row is the current one.
    QCOMPARE(RowElement::getCurrentRow(), rows.first());
    // The records know their rows.
    QCOMPARE(a->getRowElement(), rows.at(0));
    // Plug-in 1 of profile A is Tally. It is in row 2, because row 0 belongs to the profile
    // itself.
    QCOMPARE(a->getPlugins().at(1)->getRowElement(), rows.at(2));
}

void TestProfileTree::pluginRowTexts_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("plain") << false << "About it" << "Scenor" << "<b>Scenor</b><br>KRT2084: 1.0<br><br>About it";
    QTest::newRow("no description") << false << "" << "Scenor" << "<b>Scenor</b><br>KRT2084: 1.0<br><br>";
    // The marker #TR# at the start introduces a text id that ends at ##, and the rest is kept.
    // "#TR#PGM1234##!" therefore becomes "PGM1234!", as the id itself stands for its text here.
    QTest::newRow("text id") << false << "#TR#PGM1234##!" << "Scenor"
                             << "<b>Scenor</b><br>KRT2084: 1.0<br><br>PGM1234!";
    // Further inside the text the marker has no effect and the info is shown unchanged.
    QTest::newRow("marker not at the start") << false << "x#TR#PGM1234" << "Scenor"
                                             << "<b>Scenor</b><br>KRT2084: 1.0<br><br>x#TR#PGM1234";
    QTest::newRow("service") << true << "S" << "Scenor (PGM0189)"
                             << "<b>Scenor (PGM0189)</b><br>KRT2084: 1.0<br><br>S";
}

// The first row is the profile's, so the plug-in under test is the row after it.
void TestProfileTree::pluginRowTexts()
{
    QFETCH(bool, service);
    QFETCH(QString, info);
    QFETCH(QString, name);
    QFETCH(QString, tip);
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *plugin = addPlugin(a, "Scenor", service, info);
    QVERIFY(plugin);
    plugin->setInstanceLabel("Lane 1");
    mTree->buildProfileView();
    RowElement *row = RowElement::firstRow()->getNext();
    QCOMPARE(row->getNameText(), name);
    // The row shows the instance label. The version appears in the tool tip.
    QCOMPARE(row->getInfoText(), QStringLiteral("Lane 1"));
    // The tip is on the second label found below the row, so this depends on the order in which
    // the row creates its labels.
    QCOMPARE(row->findChildren<QLabel *>().at(1)->toolTip(), tip);
    // An entry without icon shows none.
    QVERIFY(row->getIconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

// Compares what a row creates with what it shows. In the menu column an empty string stands for a
// separator.
void TestProfileTree::actionsPerKind_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<QStringList>("toolBar");
    QTest::addColumn<QStringList>("menu");
    QTest::newRow("loader") << false << QStringList{"startAction", "autoAction", "editAction", "delAction"}
                            << QStringList{"startAction", "editAction", "moreAction"}
                            << QStringList{"autoAction", "", "delAction"};
    // A service has no start action. Its autoAction is created, but appears neither in the tool
    // bar nor in the menu.
    QTest::newRow("service") << true << QStringList{"autoAction", "editAction", "delAction", "manageService"}
                             << QStringList{"editAction", "moreAction"}
                             << QStringList{"manageService", "", "delAction"};
}

void TestProfileTree::actionsPerKind()
{
    QFETCH(bool, service);
    QFETCH(QStringList, created);
    QFETCH(QStringList, toolBar);
    QFETCH(QStringList, menu);
    Profile *a = addProfile("A", "Lager", "2.6");
    QVERIFY(addPlugin(a, "Scenor", service));
    mTree->buildProfileView();
    RowElement *profileRow = RowElement::firstRow();
    QStringList names;
    // The text id is compared along with the name, since languageChangeRenewsTexts() shows that
    // texts are renewed from the PGTID property.
    for (QAction *each : profileRow->getActions())
        names << each->objectName() + "=" + each->property("PGTID").toString();
    QCOMPARE(names, (QStringList{"addAction=PGM2766", "delAction=PGM2767", "editAction=PGM2706"}));
    QVERIFY(!profileRow->getMoreMenu());

    RowElement *row = profileRow->getNext();
    names.clear();
    for (QAction *each : row->getActions()) {
        names << each->objectName();
        QVERIFY(each->isEnabled());
    }
    QCOMPARE(names, created);
    names.clear();
    for (QAction *each : row->getToolBar()->actions()) {
        // The button for the menu is a widget in the tool bar, so its name is on the widget and
        // not on the tool bar's action. It has to be looked up through widgetForAction().
        QWidget *widget = row->getToolBar()->widgetForAction(each);
        names << (qobject_cast<QToolButton *>(widget) && widget->objectName() == "moreAction" ? "moreAction"
                                                                                             : each->objectName());
    }
    QCOMPARE(names, toolBar);
    names.clear();
    for (QAction *each : row->getMoreMenu()->actions())
        names << (each->isSeparator() ? QString() : each->objectName());
    QCOMPARE(names, menu);
    // With InstantPopup a press opens the menu at once, without a delay or an action of the
    // button's own.
    QCOMPARE(row->getToolButtons().first()->popupMode(), QToolButton::InstantPopup);
}

void TestProfileTree::guardedActions_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("passes");
    // The answer is Rejected and the action passes all the same: without a password no dialog is
    // opened, so the answer is never asked for.
    QTest::newRow("no password") << "" << int(QDialog::Rejected) << true;
    QTest::newRow("right password") << "stored" << int(QDialog::Accepted) << true;
    QTest::newRow("wrong or cancelled") << "stored" << int(QDialog::Rejected) << false;
}

// Triggers four guarded actions one after the other: automatic start, adding a plug-in, deleting
// the profile and deleting the plug-in. The last three are checked by whether the row's signal is
// sent.
void TestProfileTree::guardedActions()
{
    QFETCH(QString, password);
    QFETCH(int, answer);
    QFETCH(bool, passes);
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *plugin = addPlugin(a, "Scenor", false);
    mTree->buildProfileView();
    // Set after the tree was built, so the rows must look at the password when an action is
    // triggered and not when they are created.
    Marvolt::setSettingsPassword(password);
    Marvolt::setDialogAnswer([this, answer](QDialog &dialog) {
        mDialogs << dialog.metaObject()->className();
        return answer;
    });
    RowElement *profileRow = RowElement::firstRow();
    RowElement *row = profileRow->getNext();

    // Automatic start: the tick goes back when refused, and nothing is stored.
    QAction *autoAction = action(row, "autoAction");
    // trigger() flips the tick before the guard is asked. A refusal therefore has to put it back,
    // or the tick and the stored value would differ.
    autoAction->trigger();
    QCOMPARE(autoAction->isChecked(), passes);
    QCOMPARE(plugin->isAutoStart(), passes);
    QCOMPARE(mInst->config->value(plugin->getConfigKey() + "AutoStart").toBool(), passes);

    // Add plug-in and delete of a profile row, delete of a plug-in row.
    QSignalSpy create(profileRow, &RowElement::createPlugin);
    QSignalSpy removeProfile(profileRow, &RowElement::deleteElement);
    QSignalSpy removePlugin(row, &RowElement::deleteElement);
    // One No for each of the two delete questions, so the records stay. If the guard refuses, no
    // question comes and both remain unused.
    mAnswers = {QMessageBox::No, QMessageBox::No};
    // Cuts the tree off from this signal so that adding does not open the wizard. The spy has its
    // own connection and still counts.
    disconnect(profileRow, &RowElement::createPlugin, mTree.get(), nullptr);
    action(profileRow, "addAction")->trigger();
    action(profileRow, "delAction")->trigger();
    action(row, "delAction")->trigger();
    QCOMPARE(create.size(), passes ? 1 : 0);
    QCOMPARE(removeProfile.size(), passes ? 1 : 0);
    QCOMPARE(removePlugin.size(), passes ? 1 : 0);
    // The tree asks its question only after a passed check; No keeps everything.
    QCOMPARE(mMessages.size(), passes ? 2 : 0);
    QCOMPARE(Profile::getProfiles().size(), 1);
    // Four actions give four dialogs: the password is asked for each time and a passed check is
    // not remembered.
    QCOMPARE(mDialogs.size(), password.isEmpty() ? 0 : 4);
}

// Compares the shown pixmap with the plain icon pixel by pixel. The second plug-in has automatic
// start too but no icon, and shows that the badge is not drawn on nothing.
void TestProfileTree::autoStartBadge()
{
    QPixmap icon(64, 64);
    // One solid colour, so any white pixel found later must come from the badge.
    icon.fill(Qt::darkGreen);
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *withIcon = addPlugin(a, "Scenor", false, QString(), icon);
    Plugin *withoutIcon = addPlugin(a, "Tally", false);
    withIcon->setAutoStart(true);
    withoutIcon->setAutoStart(true);
    mTree->buildProfileView();
    RowElement *row = RowElement::firstRow()->getNext();
    RowElement *bare = row->getNext();
    QVERIFY(action(row, "autoAction")->isChecked());

    // The plain icon, scaled as the row scales it.
    const QImage plain = icon.scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    QImage shown = row->getIconLabel()->pixmap(Qt::ReturnByValue).toImage();
    // The badge is painted into the icon and must not enlarge it.
    QCOMPARE(shown.size(), plain.size());
    QVERIFY(shown != plain);
    // White badge in the upper middle, the icon's colour at the bottom.
    QCOMPARE(shown.pixelColor(13, 20), plain.pixelColor(13, 20));
    // Searches two pixel rows near the top across the whole width, so the badge's exact place and
    // shape are not fixed by the test.
    bool white = false;
    for (int x = 0; x < shown.width() && !white; ++x)
        white = shown.pixelColor(x, 2) == QColor(Qt::white) || shown.pixelColor(x, 3) == QColor(Qt::white);
    QVERIFY(white);

    action(row, "autoAction")->trigger();
    QVERIFY(!withIcon->isAutoStart());
    // Switching off must bring back exactly the plain icon, without remains of the badge.
    QCOMPARE(row->getIconLabel()->pixmap(Qt::ReturnByValue).toImage(), plain);
    // Without an icon no badge appears.
    QVERIFY(action(bare, "autoAction")->isChecked());
    QVERIFY(bare->getIconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

// Keys are sent to the row that is current at the time. At both ends the key has no effect, so
// there is no jump from the last row to the first.
void TestProfileTree::keysWalkTheRows()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    addPlugin(a, "Scenor", false);
    addProfile("B", "Test", "1");
    mTree->buildProfileView();
    RowElement *first = RowElement::firstRow();
    RowElement *plugin = first->getNext();
    RowElement *last = RowElement::lastRow();
    QTest::keyClick(first, Qt::Key_Up);
    QCOMPARE(RowElement::getCurrentRow(), first);
    QTest::keyClick(first, Qt::Key_Down);
    QCOMPARE(RowElement::getCurrentRow(), plugin);
    // isHidden() is used because the window is not shown in this test. isVisible() would be false
    // for every tool bar, while isHidden() still tells which ones were hidden.
    QVERIFY(!plugin->getToolBar()->isHidden());
    QTest::keyClick(plugin, Qt::Key_Down);
    QCOMPARE(RowElement::getCurrentRow(), last);
    QVERIFY(plugin->getToolBar()->isHidden());
    QTest::keyClick(last, Qt::Key_Down);
    QCOMPARE(RowElement::getCurrentRow(), last);
    QTest::keyClick(last, Qt::Key_Up);
    QTest::keyClick(plugin, Qt::Key_Up);
    QCOMPARE(RowElement::getCurrentRow(), first);

    // Deleting from the first row leaves no current row.
    mAnswers = {QMessageBox::No};
    action(first, "delAction")->trigger();
    QVERIFY(!RowElement::getCurrentRow());
}

// While a row's menu is open, moving the mouse over another row must not take the highlight away,
// or the tool bar that the menu belongs to would vanish.
void TestProfileTree::hoverBlockedWhileMenuOpen()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    addPlugin(a, "Scenor", false);
    addPlugin(a, "Tally", false);
    mTree->buildProfileView();
    RowElement *one = RowElement::firstRow()->getNext();
    RowElement *two = one->getNext();
    one->highlight();
    // The menu's signal is emitted directly. Really opening the menu would need a shown window and
    // would grab the mouse.
    emit one->getMoreMenu()->aboutToShow();
    // Every row has to know, the menu's own included, because each row handles its mouse events
    // itself.
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        QVERIFY(row->isOtherMenuShown());
    QMouseEvent blocked(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(two, &blocked);
    QCOMPARE(RowElement::getCurrentRow(), one);
    QVERIFY(!one->getToolBar()->isHidden());
    emit one->getMoreMenu()->aboutToHide();
    // A new event with the same data. The first has already been delivered and may carry a changed
    // accepted state.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(two, &move);
    QCOMPARE(RowElement::getCurrentRow(), two);
    QVERIFY(one->getToolBar()->isHidden());
}

// Spoils the texts and changes the record behind the row, then sends the event that Qt sends on a
// language change. The row must read everything again without a rebuild.
void TestProfileTree::languageChangeRenewsTexts()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *plugin = addPlugin(a, "Scenor", false);
    mTree->buildProfileView();
    RowElement *row = RowElement::firstRow()->getNext();
    for (QAction *each : row->getActions())
        each->setText("old");
    row->getToolButtons().first()->setText("old");
    plugin->setName("Renamed");
    plugin->setInstanceLabel("Lane 2");
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(row, &change);
    // In the test a text id is its own text, so the renewed text must be equal to the PGTID
    // property.
    for (QAction *each : row->getActions())
        QCOMPARE(each->text(), each->property("PGTID").toString());
    QCOMPARE(row->getToolButtons().first()->text(), QStringLiteral("PGM2984"));
    QCOMPARE(row->getNameText(), QStringLiteral("Renamed"));
    QCOMPARE(row->getInfoText(), QStringLiteral("Lane 2"));
    QVERIFY(row->toolTip().startsWith("<b>Renamed</b>"));
}

// A is the default in every row of the table, so deleting index 0 deletes the default profile. An
// empty last column means that no default is left.
void TestProfileTree::deleteProfile_data()
{
    QTest::addColumn<int>("profiles");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("defaultAfter");
    QTest::newRow("No keeps it") << 2 << 0 << int(QMessageBox::No) << 0 << "A";
    QTest::newRow("non-default") << 3 << 1 << int(QMessageBox::Yes) << 0 << "A";
    // With a single profile left there is nothing to choose, so it becomes the default without a
    // dialog.
    QTest::newRow("default, one left") << 2 << 0 << int(QMessageBox::Yes) << 0 << "B";
    // With two left the choice is offered. The hook rejects it, and B, which was preselected,
    // becomes the default even so.
    QTest::newRow("default, two left: first chosen") << 3 << 0 << int(QMessageBox::Yes) << 1 << "B";
    QTest::newRow("the last") << 1 << 0 << int(QMessageBox::Yes) << 0 << "";
}

void TestProfileTree::deleteProfile()
{
    QFETCH(int, profiles);
    QFETCH(int, deleted);
    QFETCH(int, answer);
    QFETCH(int, dialogs);
    QFETCH(QString, defaultAfter);
    const QStringList ids{"A", "B", "C"};
    for (int i = 0; i < profiles; ++i)
        addProfile(ids.at(i), "P" + ids.at(i), "2.6");
    Profile::setDefaultProfile(Profile::findProfile("A"));
    QStringList buttons;
    // Records the offered buttons, with a star behind the checked one, and then cancels the
    // dialog. Dialogs of another kind leave no trace in the list.
    Marvolt::setDialogAnswer([&buttons](QDialog &dialog) {
        auto *page = qobject_cast<DefaultProfilePage *>(&dialog);
        if (page) {
            for (QRadioButton *button : page->getButtons())
                buttons << button->text() + (button->isChecked() ? "*" : "");
        }
        return int(QDialog::Rejected);
    });
    mTree->buildProfileView();
    RowElement *row = RowElement::firstRow();
    // No profile has a plug-in here, so each step to the next row is a step to the next profile.
    for (int i = 0; i < deleted; ++i)
        row = row->getNext();
    mAnswers = {answer};
    action(row, "delAction")->trigger();
    QCOMPARE(mMessages.size(), 1);
    QCOMPARE(mMessages.first(), "Zavira Vodev Everer|KRT2098");
    QCOMPARE(Profile::getProfiles().size(), answer == QMessageBox::Yes ? profiles - 1 : profiles);
    // The buttons show the display name, version@name, so profile B with version 2.6 and name PB
    // reads "2.6@PB".
    if (dialogs)
        QCOMPARE(buttons, (QStringList{"2.6@PB*", "2.6@PC"}));
    else
        QVERIFY(buttons.isEmpty());
    Profile *def = nullptr;
    for (Profile *each : Profile::getProfiles()) {
        if (each->isDefaultProfile())
            def = each;
    }
    QCOMPARE(def ? def->getId() : QString(), defaultAfter);
    // The rebuilt tree marks the default profile's row.
    for (RowElement *each = RowElement::firstRow(); each; each = each->getNext()) {
        // Plug-in rows are skipped. For profile rows both directions are checked: the default is
        // marked and no other one is.
        if (each->isProfile())
            QCOMPARE(each->property("profile").toString() == "default",
                     each->getProfileRecord()->getId() == defaultAfter);
    }
}

void TestProfileTree::runningPluginRefusesProfileDeletion()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *service = addPlugin(a, "Tally", true);
    bool serviceRuns = true;
    Plugin::setServiceStateCheck([&serviceRuns](const Plugin *) { return serviceRuns; });
    QVERIFY(service->isRunning());
    mTree->buildProfileView();
    // Yes confirms the question, Ok closes the notice that the deletion was refused. The order
    // matters, because the hook takes answers from the front.
    mAnswers = {QMessageBox::Yes, QMessageBox::Ok};
    action(RowElement::firstRow(), "delAction")->trigger();
    QCOMPARE(mMessages, (QStringList{"Zavira Vodev Everer|KRT2098", "KRT2099|KRT2100"}));
    QCOMPARE(Profile::getProfiles().size(), 1);
    QVERIFY(RowElement::firstRow());
}

void TestProfileTree::deletePluginRebuilds()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *running = addPlugin(a, "Scenor", false);
    addPlugin(a, "Tally", false);
    running->setRunning(true);
    mTree->buildProfileView();
    RowElement *oldFirst = RowElement::firstRow();
    // Becomes null as soon as the row is destroyed, which a plain pointer could not show.
    QPointer<RowElement> guard(oldFirst);
    // The running one is refused by the removal, yet the tree is rebuilt.
    action(oldFirst->getNext(), "delAction")->trigger();
    QCOMPARE(mMessages.first(), QStringLiteral("Zavira Vodev Everer|KRT2097"));
    QCOMPARE(a->getPlugins().size(), 2);
    // Comparing the addresses is meaningful because the old row has not been destroyed yet, so the
    // new one cannot have been given its memory.
    QVERIFY(RowElement::firstRow() != oldFirst);
    // The deletion started from an action of the old row itself, which is therefore released later
    // and not at once. Handling the deferred deletes now must remove it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard.isNull());
    running->setRunning(false);
    // The other goes.
    mMessages.clear();
    // Fetched from the new tree: profile, Scenor, Tally. The rows used above no longer exist.
    action(RowElement::firstRow()->getNext()->getNext(), "delAction")->trigger();
    QCOMPARE(a->getPlugins().size(), 1);
    QStringList names;
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        names << row->getNameText();
    QCOMPARE(names, (QStringList{"Lager (PGM3207)", "Scenor"}));
}

// Names with blanks and quotes must arrive as part of one argument, neither split nor stripped.
void TestProfileTree::serviceArguments_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("blanks") << "Lager Nord" << "";
    QTest::newRow("quote") << "Lager \"A\" B" << "";
    QTest::newRow("prefix") << "Lager" << "T1";
}

// Starts the service controller through the fake pkexec and compares the complete argument list,
// so the order of the arguments is checked as well.
void TestProfileTree::serviceArguments()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    if (!prefix.isEmpty())
        Marvolt::setStartParameters({{"ConfigPrefix", prefix}});
    const QString record = writeFakePkexec();
    // The controller has to be present and executable for the start to go ahead. The fake pkexec
    // just records its path and does not run it.
    Installation::writeFile(mInst->programFolder + "/Stewardo", "#!/bin/sh\n");
    QFile::setPermissions(mInst->programFolder + "/Stewardo", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    Profile *a = addProfile("A", name, "2.6");
    Plugin *plugin = addPlugin(a, "Tally", true);
    QVERIFY(plugin);
    plugin->serviceManage();
    // The start runs in a process of its own, so the record appears some time after
    // serviceManage() has returned.
    ZAV_TRY_VERIFY(QFile::exists(record));
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList argv = QString::fromUtf8(file.readAll()).split('\n');
    // Each argument ends with a line break, so splitting leaves an empty string at the end:
    // "a\nb\n" gives a, b and "".
    argv.removeLast();
    const QString program = mInst->programFolder;
    const QString profile = a->getProfilePath();
    // The service name joins plug-in name, display name of the profile and plug-in key, for
    // example "Tally 2.6@Lager Nord Tally01".
    QStringList expected{program + "/Stewardo",
                         "-ServiceName=Tally 2.6@" + name + " Tally01",
                         "-ServiceFilePath=" + program + "/Daemonet",
                         "-PluginFileName=" + program + "/PLUGINS/Tally/Tally.so",
                         "-PluginName=Tally",
                         "-InstanceKey=Tally01",
                         "-IPCServerID=" + Marvolt::getIPCServerName(),
                         "-IPCClientID=" + plugin->getClientID(),
                         "-GlobalConfigFile=" + program + "/Marvolt_CFG.xml",
                         "-GlobalConfigKey=Profiles/A/",
                         "-InstanceConfigPath=" + profile + "/CONFIG/",
                         "-InstanceLogPath=" + profile + "/LOGS/",
                         "-ProfilePath=" + profile + "/",
                         "-GlobalPath=" + program + "/"};
    // The prefix has its place between the global path and the plug-in path, so it cannot simply
    // be appended at the end.
    if (!prefix.isEmpty())
        expected << "-ConfigPrefix=" + prefix;
    expected << "-RUVEREPluginPath=" + program + "/PLUGINS/Tally/"
             << "-Language=ENU"
             << "-Version=2.6"
             << "-ProfileName=" + name;
    QCOMPARE(argv, expected);
    QCOMPARE(plugin->getServiceName(), "Tally 2.6@" + name + " Tally01");
    QVERIFY(mMessages.isEmpty());
}

void TestProfileTree::serviceControllerMissing_data()
{
    QTest::addColumn<bool>("withPkexec");
    QTest::addColumn<QString>("file");
    QTest::newRow("no pkexec") << false << "pkexec";
    QTest::newRow("no controller") << true << "Stewardo";
}

// Each table row leaves out exactly one of the two programs and provides the other, so the file
// named in the message shows which check failed.
void TestProfileTree::serviceControllerMissing()
{
    QFETCH(bool, withPkexec);
    QFETCH(QString, file);
    // The fake pkexec is there but no controller is written. In the other case PATH names a folder
    // that the test never creates, so no pkexec can be found.
    if (withPkexec)
        writeFakePkexec();
    else
        qputenv("PATH", QFile::encodeName(mInst->dir.path() + "/empty"));
    if (!withPkexec) {
        Installation::writeFile(mInst->programFolder + "/Stewardo", "#!/bin/sh\n");
        QFile::setPermissions(mInst->programFolder + "/Stewardo",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Profile *a = addProfile("A", "Lager", "2.6");
    Plugin *plugin = addPlugin(a, "Tally", true);
    plugin->serviceManage();
    QCOMPARE(mMessages, QStringList{QStringLiteral("KRT2053|Error: File \"%1\" cannot be started. Errorcode: 2")
                                        .arg(file)});
}

// The window's new profile and a profile row's add action run the real wizard (answered here page
// by page); the tree shows what it made.
void TestProfileTree::newProfileAndPluginsThroughTheWizard()
{
    mInst->installPlugin("Alpha", "Alpha.so");
    mInst->installPlugin("Beta", "Beta.so");
    mInst->writeCatalogue({"Alpha", "Beta"});
    // Empty functions in place of the update run and the external server request, so that
    // finishing the wizard starts neither.
    Marvolt::setUpdateRunner([](QList<UPDOrder *> &, int) {});
    Profile::setExternalServerRequester([](Profile *) {});
    QStringList offered;
    int runs = 0;
    // Called for any dialog that opens. It works the wizard like a user and returns its result;
    // another dialog is cancelled.
    Marvolt::setDialogAnswer([&](QDialog &dialog) {
        auto *wizard = qobject_cast<VodevEvererWizard *>(&dialog);
        if (!wizard)
            return int(QDialog::Rejected);
        // The first run creates the profile with Alpha, the second adds Beta to it.
        const QString choose = runs++ == 0 ? QStringLiteral("Alpha") : QStringLiteral("Beta");
        // A wizard that has not been shown has no current page yet. restart() takes it to its
        // first page.
        wizard->restart();
        // The profile page comes first for a new profile. When adding to an existing one the
        // wizard begins at the plug-in page and this part is left out.
        if (wizard->currentPage() == wizard->getProfilePage()) {
            wizard->getProfilePage()->lineProfilName->setText(QStringLiteral("LAGER"));
            wizard->getProfilePage()->lineProfilVersion->setText(QStringLiteral("V26"));
            wizard->next();
        }
        // Also reached when next() did not leave the profile page, so refused input ends the run
        // instead of continuing on the wrong page.
        if (wizard->currentPage() != wizard->getAddPluginsPage())
            return int(QDialog::Rejected);
        for (QCheckBox *box : wizard->getAddPluginsPage()->getPluginBoxes()) {
            offered << box->text();
            // Sets every box and not just the chosen one, so a box that was already ticked does
            // not slip in.
            box->setChecked(box->text() == choose);
        }
        wizard->next();
        wizard->button(QWizard::FinishButton)->click();
        return wizard->result();
    });
    mTree->buildProfileView();
    mTree->createNewProfile();
    QCOMPARE(runs, 1);
    QCOMPARE(offered, (QStringList{"Alpha", "Beta"}));
    // The id is name and version joined: LAGER and V26 give LAGERV26.
    Profile *profile = Profile::findProfile(QStringLiteral("LAGERV26"));
    QVERIFY(profile);
    QStringList names;
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        names << row->getNameText();
    QCOMPARE(names, (QStringList{"LAGER (PGM3207)", "Alpha"}));

    // The record knows its row in the rebuilt tree, so it need not be searched for.
    auto *profileRow = qobject_cast<RowElement *>(profile->getRowElement());
    QVERIFY(profileRow);
    action(profileRow, "addAction")->trigger();
    QCOMPARE(runs, 2);
    names.clear();
    for (RowElement *row = RowElement::firstRow(); row; row = row->getNext())
        names << row->getNameText();
    QCOMPARE(names, (QStringList{"LAGER (PGM3207)", "Alpha", "Beta"}));
    QCOMPARE(profile->getPlugins().size(), 2);
    Marvolt::setUpdateRunner({});
}

// A build reads a profile's settings once, however many plug-in rows it has, and leaves the
// settings file as it was (an unchanged colour is not written back). Writes during a snapshot are
// read back.
void TestProfileTree::buildReadsEachProfileSettingOnceAndWritesNothing()
{
    Profile *a = addProfile("A", "Lager", "2.6");
    Profile *b = addProfile("B", "Test", "1");
    // Gives the build a colour to apply, which is the value it might be tempted to write back.
    b->setColor(QColor("#ff0000"));
    addPlugin(a, "Scenor", false);
    Profile::setDefaultProfile(a); // else the build makes the first profile the default one
    // Brings pending changes to the file first, or they would later look like writes made by the
    // build.
    mInst->config->sync();
    QFile file(mInst->config->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    quint64 reads = Profile::settingsReadCount();
    mTree->buildProfileView();
    const quint64 fewRows = Profile::settingsReadCount() - reads;
    // Without this a counter that stood still would satisfy the comparison further down with 0 and
    // 0.
    QVERIFY(fewRows > 0);
    mInst->config->sync();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    for (const QString name : {"Picker", "Tally", "Loader"})
        addPlugin(b, name, false);
    mInst->config->sync();
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Adding the plug-ins changed the file, so the second comparison needs a new starting point.
    const QByteArray withPlugins = file.readAll();
    file.close();
    reads = Profile::settingsReadCount();
    mTree->refreshProfileView();
    // Four plug-in rows now instead of one, and still the same number of reads.
    QCOMPARE(Profile::settingsReadCount() - reads, fewRows);
    mInst->config->sync();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), withPlugins);
    file.close();
    QVERIFY(before.contains("ff0000"));
    QCOMPARE(qobject_cast<RowElement *>(b->getRowElement())->styleSheet().contains("#ff0000"), true);

    {
        // The snapshot lasts until the end of this block, and reads inside it are answered from
        // the values it holds.
        const Profile::SettingsSnapshot snapshot;
        QCOMPARE(a->getProfileName(), QStringLiteral("Lager"));
        a->setProfileName(QStringLiteral("Halle"));
        // A write through the profile is visible at once, although the snapshot had already handed
        // out the old name.
        QCOMPARE(a->getProfileName(), QStringLiteral("Halle"));
        QCOMPARE(a->getVersion(), QStringLiteral("2.6"));
        mInst->config->setValue("Profiles/A/Version", "9"); // behind the profile's back
        // A write straight to the settings goes unnoticed while the snapshot lasts: still 2.6, not
        // 9.
        QCOMPARE(a->getVersion(), QStringLiteral("2.6"));
    }
    QCOMPARE(a->getVersion(), QStringLiteral("9")); // the snapshot is gone
}

// A double click on a plug-in row starts the real loader with the test plug-in; it reports its
// client id to the start centre's server and ends on CLOSE=ALLINSTANCES.
void TestProfileTree::doubleClickStartsTheLoader()
{
    // Copied to the path that the plug-in asks for, so the start takes its normal way.
    QVERIFY(QFile::copy(QStringLiteral(HOSTLET_BINARY), Plugin::getLoaderProgram()));
    QFile::setPermissions(Plugin::getLoaderProgram(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder = mInst->programFolder + "/PLUGINS/tstguiplugin";
    QDir().mkpath(folder);
    QVERIFY(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/tstguiplugin.so"), folder + "/tstguiplugin.so"));
    // Replaces the runner from init() before addPlugin(), so that the entry gets the internal name
    // of the real test plug-in.
    Plugin::setInformationRunner([](const QString &, Profile *) {
        return QHash<QString, QVariant>({{"Name", "Gui"}, {"InternalName", "tstguiplugin"}, {"Version", "1.0"}});
    });
    Profile *profile = addProfile("A", "Lager", "2.6");
    Plugin *plugin = profile->addPlugin(folder + "/tstguiplugin.so", false);
    QVERIFY(plugin);
    // Must be listening before the double click, since the loader reports to this server as soon
    // as it is up.
    TestStartCentre centre(Marvolt::getIPCServerName());
    QVERIFY(centre.isListening());
    mTree->buildProfileView();
    mTree->show();
    // The window is really shown here, and the click waits until it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(mTree.get(), ZavTest::hangBoundMs()));
    auto *row = qobject_cast<RowElement *>(plugin->getRowElement());
    QVERIFY(row);
    QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The message proves that the loader runs and was given the right client id, not merely that a
    // process was started.
    ZAV_TRY_VERIFY(centre.messages().contains("CLIENTID=" + plugin->getClientID()));
    centre.send("CLOSE=ALLINSTANCES");
    // Waits for the loader's end, so that no process is still using the installation when
    // cleanup() removes it.
    ZAV_TRY_VERIFY(plugin->getState() == Plugin::Idle);
}

// Generates main() with the application object that widgets need. The moc file follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestProfileTree)
#include "tst_profiletree.moc"
