// The loader's parts inside one process: the IPC text form, where plug-ins are looked up, the
// usage text, and the style layers with the test GUI plug-in loaded.

#include "comdata.h"
#include "hostletipc.h"
#include "hostletmessages.h"
#include "hostletplugins.h"
#include "hostletwindow.h"
#include "proxystyle.h"
#include "testsupport.h"
#include "zavpluginloader.h"
#include "zavplugininterface.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using HostletInternal::IpcCommand;

// addColumn() and QFETCH move each column through Qt's meta-type system, so the list type has to
// be declared before the first data function uses it.
Q_DECLARE_METATYPE(QList<IpcCommand>)

namespace HostletInternal {
// Declared in the namespace of IpcCommand so that argument-dependent lookup finds it from inside
// Qt's templates when QCOMPARE compares two lists. The lists compare element by element, so the
// order of the commands counts too.
bool operator==(const IpcCommand &a, const IpcCommand &b)
{
    return a.key == b.key && a.value == b.value;
}
} // namespace HostletInternal

namespace QTest {
// QCOMPARE calls this when a comparison fails. Without the specialisation the report could not
// show the lists; with it a single LANGUAGE=DEU command prints as [LANGUAGE|DEU].
template <>
char *toString(const QList<IpcCommand> &commands)
{
    QStringList parts;
    // The two-argument arg() fills both markers in one pass, so a value that itself contains %2 is
    // printed unchanged.
    for (const IpcCommand &command : commands)
        parts << QStringLiteral("[%1|%2]").arg(command.key, command.value);
    // Qt Test frees the returned text with delete[], and the temporary byte array dies with this
    // statement, so the caller needs a copy of its own.
    return qstrdup(parts.join(QLatin1Char(' ')).toUtf8().constData());
}
} // namespace QTest

// Qt Test runs the slots in the order declared here, on one object, and feeds each test that has a
// _data partner one row at a time. The early tests call single functions of the loader's parts.
// loaderInProcess comes last: it builds a whole loader and changes the application's name, style
// and style sheet. The working folder and the recorded messages are shared by all the tests.
class tst_HostletCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void splitIpcMessage_data();
    void splitIpcMessage();
    void maskSecrets_data();
    void maskSecrets();
    void resolvePluginFile_data();
    void resolvePluginFile();
    void usageTextLinesArePadded();
    void instanceArgumentsWinOverParameters();
    void narrowFieldsOfMdeSessions_data();
    void narrowFieldsOfMdeSessions();

    void loaderInProcess();

private:
    // Holds the plug-in folder of resolvePluginFile as well as the configuration, log and event
    // paths given to the loader. It is removed with the test object.
    QTemporaryDir mWork;
    // Title and text of each message the presenter received. loaderInProcess expects it to be
    // still empty, which covers the tests before it too.
    QList<QPair<QString, QString>> mMessages;
};

void tst_HostletCore::initTestCase()
{
    QVERIFY(mWork.isValid());
    // The lambda captures this, so it may be called only while the test object lives. It records
    // the message and returns at once, without waiting for an answer.
    HostletInternal::setMessagePresenter([this](QMessageBox::Icon, const QString &title, const QString &text) {
        mMessages.append({title, text});
    });
}

void tst_HostletCore::splitIpcMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<IpcCommand>>("commands");
    QTest::addColumn<QStringList>("skipped");

    // Each value must have exactly the type of its column, hence the spelled-out list types; the
    // plain literals are turned into QString by Qt Test.
    QTest::newRow("one command") << "LANGUAGE=DEU" << QList<IpcCommand>{{"LANGUAGE", "DEU"}} << QStringList();
    QTest::newRow("commands keep their order and the key loses surrounding blanks")
        << " STYLE =fusion#CMD#STYLESHEET=QLabel{}"
        << QList<IpcCommand>{{"STYLE", "fusion"}, {"STYLESHEET", "QLabel{}"}} << QStringList();
    // Only the first equals sign separates: the key is STYLESHEET and everything after it,
    // a[x=="1"]=, is the value.
    QTest::newRow("a value keeps every equals sign, also doubled and trailing")
        << "STYLESHEET=a[x==\"1\"]=" << QList<IpcCommand>{{"STYLESHEET", "a[x==\"1\"]="}} << QStringList();
    // The text splits into four pieces, three of them empty. The empty ones are neither commands
    // nor reported as skipped.
    QTest::newRow("empty commands between separators vanish")
        << "#CMD#CLOSE=ALLINSTANCES#CMD##CMD#" << QList<IpcCommand>{{"CLOSE", "ALLINSTANCES"}} << QStringList();
    // Skipped pieces are reported whole and in order, and they do not stop the valid command
    // behind them.
    QTest::newRow("a command without equals sign, key or value is skipped")
        << "NOTHING#CMD#=VALUE#CMD#KEY=#CMD#LANGUAGE=FRA" << QList<IpcCommand>{{"LANGUAGE", "FRA"}}
        << QStringList{"NOTHING", "=VALUE", "KEY="};
    // #ARG# does not separate commands, so the key ends at the first equals sign, after CREATE,
    // and the rest stays together.
    QTest::newRow("creation arguments stay in the value")
        << "CREATE=INSTANCE#ARG#-InstanceKey=B#ARG#-A=1=2"
        << QList<IpcCommand>{{"CREATE", "INSTANCE#ARG#-InstanceKey=B#ARG#-A=1=2"}} << QStringList();
}

void tst_HostletCore::splitIpcMessage()
{
    QFETCH(QString, text);
    QFETCH(QList<IpcCommand>, commands);
    QFETCH(QStringList, skipped);

    QStringList left;
    // The call fills left while its result is compared, so the skipped pieces can only be checked
    // afterwards.
    QCOMPARE(HostletInternal::splitIpcMessage(text, &left), commands);
    QCOMPARE(left, skipped);
}

void tst_HostletCore::maskSecrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    // The secret runs up to the next #ARG#, so a single # or an equals sign inside it must not end
    // the masking early.
    QTest::newRow("a password among creation arguments")
        << "INSTANCE#ARG#-Password=a#b=c#ARG#-User=x" << "INSTANCE#ARG#-Password=****#ARG#-User=x";
    // Neither a separator in front nor one behind is needed, and the key matches in either case.
    // The mask has four asterisks whatever the length of the value.
    QTest::newRow("a settings password at the start and at the end of a list")
        << "SettingsPassword=x#SEP#a=b#SEP#password=y" << "SettingsPassword=****#SEP#a=b#SEP#password=****";
    QTest::newRow("keys that only end in Password are left alone") << "#ARG#MyPassword=z" << "#ARG#MyPassword=z";
    QTest::newRow("texts without secrets are unchanged") << "REQUEST=PLUGININFORMATION" << "REQUEST=PLUGININFORMATION";
}

void tst_HostletCore::maskSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);
    QCOMPARE(HostletInternal::maskSecrets(text), masked);
}

void tst_HostletCore::resolvePluginFile_data()
{
    QTest::addColumn<QString>("given");
    // File name expected inside the plug-in folder; empty means that the lookup must refuse the
    // name.
    QTest::addColumn<QString>("found");

    QTest::newRow("a bare name finds <name>.so") << "alpha" << "alpha.so";
    QTest::newRow("a bare name finds lib<name>.so") << "beta" << "libbeta.so";
    QTest::newRow("the Windows suffix is replaced") << "alpha.dll" << "alpha.so";
    QTest::newRow("a full file name is taken as it is") << "libbeta.so" << "libbeta.so";
    QTest::newRow("an absolute path inside the folder is accepted") << "%FOLDER%/alpha.so" << "alpha.so";
    QTest::newRow("a name that is not there is refused") << "gamma" << QString();
    // outside.so does exist one level up, so the refusal is due to its place and not to a missing
    // file.
    QTest::newRow("a relative path out of the folder is refused") << "../outside" << QString();
    QTest::newRow("an absolute path elsewhere is refused") << "%WORK%/outside.so" << QString();
    // link.so lies in the folder but points to outside.so, so the target of the link has to
    // decide.
    QTest::newRow("a link out of the folder is refused") << "link" << QString();
    QTest::newRow("a sub-folder is not part of the folder") << "sub/delta" << QString();
    QTest::newRow("an empty name is refused") << "" << QString();
}

void tst_HostletCore::resolvePluginFile()
{
    QFETCH(QString, given);
    QFETCH(QString, found);

    const QString folder = mWork.filePath(QStringLiteral("plugins"));
    // Creates the plug-in folder and its sub-folder in one call; the files below need both.
    QDir().mkpath(folder + QStringLiteral("/sub"));
    for (const QString &name : {QStringLiteral("plugins/alpha.so"), QStringLiteral("plugins/libbeta.so"),
                                QStringLiteral("plugins/sub/delta.so"), QStringLiteral("outside.so")})
        ZavTest::writeFile(mWork.filePath(name), "x");
    // This function runs once per row, so from the second row on the link already exists and the
    // call fails, which does no harm.
    QFile::link(mWork.filePath(QStringLiteral("outside.so")), folder + QStringLiteral("/link.so"));

    // The rows carry placeholders for the temporary paths; %WORK%/outside.so becomes an absolute
    // path here.
    given.replace(QStringLiteral("%FOLDER%"), folder).replace(QStringLiteral("%WORK%"), mWork.path());
    QString error;
    const QString resolved = HostletInternal::resolvePluginFile(given, folder, &error);
    if (found.isEmpty()) {
        QVERIFY2(resolved.isEmpty(), qPrintable(resolved));
        QVERIFY(!error.isEmpty());
    } else {
        // The expected path is made canonical because the temporary folder may itself be reached
        // through a link.
        QCOMPARE(resolved, QDir(folder).canonicalPath() + QLatin1Char('/') + found);
    }
}

void tst_HostletCore::usageTextLinesArePadded()
{
    const QStringList lines = ZAVPluginLoader::usageText().split(QLatin1Char('\n'));
    QCOMPARE(lines.at(0), QStringLiteral("Please check the Application start parameter."));
    QCOMPARE(lines.at(2), QStringLiteral("Use the followed parameters: "));
    // The descriptions start at column 24: 18 characters of quoted parameter and 6 blanks here, 22
    // and 2 for InstanceConfigPath, 12 and 12 for Language.
    QCOMPARE(lines.at(3), QStringLiteral("\"-PluginFileName=\"      Plugin FileName"));
    QCOMPARE(lines.at(10), QStringLiteral("\"-InstanceConfigPath=\"  Instance configuration path"));
    QCOMPARE(lines.at(14), QStringLiteral("\"-Language=\"            Load language"));
    QCOMPARE(lines.size(), 16); // the text ends with a line feed
}

void tst_HostletCore::instanceArgumentsWinOverParameters()
{
    // The second set wins where both have a key, so InstanceKey becomes B. Keys found in only one
    // set, Language and INSTANCE, are kept.
    const QHash<QString, QVariant> merged = ZAVPluginLoader::mergeParameters(
        {{QStringLiteral("InstanceKey"), QStringLiteral("A")}, {QStringLiteral("Language"), QStringLiteral("ENU")}},
        {{QStringLiteral("InstanceKey"), QStringLiteral("B")}, {QStringLiteral("INSTANCE"), true}});
    QCOMPARE(merged.value(QStringLiteral("InstanceKey")).toString(), QStringLiteral("B"));
    QCOMPARE(merged.value(QStringLiteral("Language")).toString(), QStringLiteral("ENU"));
    QCOMPARE(merged.value(QStringLiteral("INSTANCE")).toBool(), true);
}

void tst_HostletCore::narrowFieldsOfMdeSessions_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("hint");      // width of the text-content hint; -1: none
    QTest::addColumn<QString>("other"); // a further child: none, beyond, crossing, group
    // Expected return value: false when the narrowing is abandoned, true otherwise, even if no
    // field had to change.
    QTest::addColumn<bool>("completed");
    // Width of the line edit afterwards. It starts at 50, so 50 means untouched; from x 190 to 199
    // there is room for 10.
    QTest::addColumn<int>("width");

    // The viewport is 205 pixels wide: the fields may reach up to x 199.
    QTest::newRow("a line edit 10 pixels before the border whose text needs 8 is narrowed to 10")
        << 190 << 8 << "none" << true << 10;
    QTest::newRow("a line edit whose text needs 12 of the 10 left stays as it is") << 190 << 12 << "none" << false << 50;
    QTest::newRow("a line edit without text hint is narrowed") << 190 << -1 << "none" << true << 10;
    QTest::newRow("a line edit inside the border is left alone") << 100 << -1 << "none" << true << 50;
    // The line edit alone could be narrowed, as its text needs 8 of 10 pixels, yet it must keep
    // its 50: one unsuitable child stops the change for all.
    QTest::newRow("a child that starts beyond the border abandons the narrowing") << 190 << 8 << "beyond" << false << 50;
    QTest::newRow("another kind of widget across the border abandons the narrowing")
        << 190 << 8 << "crossing" << false << 50;
    QTest::newRow("a group box across the border is narrowed with its line edits") << 180 << -1 << "group" << true << 20;
}

void tst_HostletCore::narrowFieldsOfMdeSessions()
{
    QFETCH(int, left);
    QFETCH(int, hint);
    QFETCH(QString, other);
    QFETCH(bool, completed);
    QFETCH(int, width);

    QWidget reference;
    reference.resize(400, 300);
    QWidget *lineParent = &reference;
    QGroupBox *group = nullptr;
    // The column left counts from the reference widget, but a child's geometry counts from its
    // parent. In the group, 180 becomes 80.
    int offset = 0;
    if (other == QLatin1String("group")) {
        group = new QGroupBox(&reference);
        group->setGeometry(100, 0, 150, 100);
        lineParent = group;
        offset = 100;
    }
    auto *line = new QLineEdit(lineParent);
    line->setGeometry(left - offset, 10, 50, 20);
    // For -1 the property is not set at all, so that row covers a line edit without a hint.
    if (hint >= 0)
        line->setProperty("SizeHintByTextContent", QSize(hint, 20));
    if (other == QLatin1String("beyond"))
        (new QLabel(&reference))->setGeometry(200, 40, 30, 20);
    if (other == QLatin1String("crossing"))
        (new QLabel(&reference))->setGeometry(150, 40, 100, 20);

    QCOMPARE(HostletInternal::narrowFields(QRect(0, 0, 205, 100), &reference), completed);
    QCOMPARE(line->width(), width);
    if (group) {
        // Equal minimum and maximum fix the group's width. Starting at x 100, 101 pixels end at x
        // 200, just past the narrowed line edit.
        QCOMPARE(group->minimumWidth(), 101);
        QCOMPARE(group->maximumWidth(), 101);
    }
    // property() returns an invalid value for a dynamic property that is not set, so a completed
    // run must leave no such helper value behind.
    if (completed)
        QVERIFY(!line->property("NewResizeWidth").isValid());
}

void tst_HostletCore::loaderInProcess()
{
    const QString work = mWork.path();
    // The loader's own key is A, while the Base64 text carries further arguments with key B and a
    // nested session N. The encoding keeps their #ARG# and equals signs inside one argument.
    QByteArrayList arguments{
        "tst_hostletcore",
        "-PluginFileName=tstguiplugin",
        "-InstanceKey=A",
        "-StartMode=INSTANCE",
        "-GlobalConfigFile=" + QFile::encodeName(work) + "/global.xml",
        "-GlobalConfigKey=Profile1",
        "-InstanceConfigPath=" + QFile::encodeName(work),
        "-InstanceLogPath=" + QFile::encodeName(work) + "/log",
        "-ProfilePath=" + QFile::encodeName(work),
        "-ConfigPrefix=T",
        "-Caller=Marvolt",
        "-RUVEREPluginPath=" TEST_PLUGIN_DIR,
        "-TestEventFile=" + QFile::encodeName(work) + "/events.txt",
        "-InstanceArguments=" + QByteArray("-InstanceKey=B#ARG#-TestNestedSession=N").toBase64(),
    };
    // The pointers refer to the buffers of arguments, so that list must stay unchanged and outlive
    // the loader.
    QVector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.append(argument.data());
    ZAVPluginLoader loader(argv.size(), argv.data());
    QVERIFY(!loader.hasEnded());
    QVERIFY(loader.getPlugin());
    QCOMPARE(loader.getStartMode(), 0);
    QCOMPARE(loader.getPluginName(), QStringLiteral("tstguiplugin"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Test GUI Plugin"));
    QVERIFY(loader.getGlobalConfig());
    // The start centre sets up the logging itself.
    QVERIFY(!loader.getParameters().contains(QStringLiteral("logLevel")));

    // The default style name gives the fallback style here.
    QCOMPARE(loader.getStyleName(), QStringLiteral("windowsvista"));
    QVERIFY(loader.getStyle());
    // QCOMPARE compares C strings by their text, not by address.
    QCOMPARE(loader.getStyle()->baseStyle()->metaObject()->className(), "QFusionStyle");

    // Start: the instance arguments win; a creation asked for while one runs is refused.
    QVERIFY(loader.start());
    QCOMPARE(loader.getInstances().size(), 1);
    QCOMPARE(loader.getInstanceKey(), QStringLiteral("A"));
    QVERIFY(!loader.getParameters().contains(QStringLiteral("InstanceArguments")));
    const QStringList events = QString::fromUtf8(ZavTest::readFile(work + QStringLiteral("/events.txt"))).split('\n');
    // The events are split into lines, so this matches a whole line: the instance was created with
    // key B, although the loader's own key stays A.
    QVERIFY(events.contains(QStringLiteral("create|B|gui|noargs")));
    QVERIFY(!events.contains(QStringLiteral("create|N|gui|noargs")));
    QCOMPARE(loader.getMainWindows().size(), 1);

    // Style layers. The broadcast sheet alone keeps the style object, and so do parameters
    // without a sheet while the sheet in place stays; the extent applies once.
    QPointer<ProxyStyle> style = loader.getStyle();
    loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArray("STYLESHEET=QLabel { color: red; }")));
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }"));
    QCOMPARE(loader.getStyleSheet(), QStringLiteral("QLabel { color: red; }"));
    QCOMPARE(loader.getStyle(), style.data());
    loader.updateStyle({{QStringLiteral("ScrollBarExtent"), 20}});
    QCOMPARE(loader.getStyle(), style.data());
    QCOMPARE(loader.getStyle()->getScrollBarExtent(), 20);
    QCOMPARE(loader.getStyle()->pixelMetric(QStyle::PM_ScrollBarExtent), 20);

    // An instance's sheet follows the broadcast one and makes a new style object once; a new
    // broadcast sheet keeps the instance's sheet and the style object.
    loader.updateStyle({{QStringLiteral("StyleSheet"), QStringLiteral("QLabel { margin: 2px; }")}});
    // The broadcast sheet comes first, so an instance's rule of equal weight would win over it.
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: red; }QLabel { margin: 2px; }"));
    // A QPointer turns null when its object is deleted, so a new style that reuses the old address
    // cannot be mistaken for the old one.
    QVERIFY(loader.getStyle() != style.data());
    style = loader.getStyle();
    loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArray("STYLESHEET=QLabel { color: blue; }")));
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel { color: blue; }QLabel { margin: 2px; }"));
    QCOMPARE(loader.getStyle(), style.data());
    // The same broadcast sheet again keeps the style object.
    loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArray("STYLESHEET=QLabel { color: blue; }")));
    QCOMPARE(loader.getStyle(), style.data());

    // A style name that changed makes a new style; the same name again changes nothing.
    loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArray("STYLE=windows")));
    QCOMPARE(loader.getStyle()->baseStyle()->metaObject()->className(), "QWindowsStyle");
    style = loader.getStyle();
    loader.receivedIpcData(COMDataContainer::DataComplete, COMData(QByteArray("STYLE=windows")));
    QCOMPARE(loader.getStyle(), style.data());

    // After a crash was caught no instance is created any more.
    qApp->setProperty("IsExceptionOccured", true);
    QVERIFY(!loader.loadInstance({{QStringLiteral("InstanceKey"), QStringLiteral("Z")}}, false));
    // An invalid value removes the dynamic property, so the steps below run as if no crash had
    // been caught.
    qApp->setProperty("IsExceptionOccured", QVariant());
    QVERIFY(!QString::fromUtf8(ZavTest::readFile(work + QStringLiteral("/events.txt"))).contains(QLatin1String("create|Z")));
    // Neither the refused nested creation nor the refused loadInstance() may have produced a
    // message.
    QVERIFY(mMessages.isEmpty());

    // The running instance brought forward (as for a start refused while another runs) is the
    // window that blocks the others, such as a logon dialog that asks, whichever window comes
    // first among the top-level ones. (That a window the window system lost is mapped anew is
    // seen on an X display with a window manager, in the demo tests.)
    QDialog asking;
    asking.setWindowTitle(QStringLiteral("Logon"));
    // Makes the dialog modal with a plain show(); exec() would block the test in an event loop of
    // its own.
    asking.setAttribute(Qt::WA_ShowModal, true);
    asking.show();
    QVERIFY(QTest::qWaitForWindowExposed(&asking, ZavTest::hangBoundMs()));
    // Qt promises no order for the top-level widgets, so the first visible one has to be looked up
    // each time.
    auto firstShown = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->testAttribute(Qt::WA_WState_Visible))
                return widget;
        // The cast gives both return statements the same type, which the deduced return type of
        // the lambda requires.
        return static_cast<QWidget *>(nullptr);
    };
    std::vector<std::unique_ptr<QWidget>> others;
    // Adds plain windows until one of them, or a window of the loader, comes before the dialog.
    // Otherwise simply taking the first window would pass the check below.
    while (firstShown() == &asking) {
        others.push_back(std::make_unique<QWidget>());
        others.back()->show();
    }
    QApplication::setActiveWindow(firstShown());
    // Another window must really be active first, or the last comparison would hold without
    // showCurrentInstance() doing anything.
    ZAV_TRY_VERIFY(QApplication::activeWindow() != &asking);
    loader.showCurrentInstance();
    ZAV_TRY_COMPARE(QApplication::activeWindow(), &asking);
}

QTEST_MAIN(tst_HostletCore)
#include "tst_hostletcore.moc"
