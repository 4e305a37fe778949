// The navigation of the system monitor against a loopback monitoring server: documents into the
// tree (items, roles, icons, placeholders), server addresses, download failures, and the dock's
// double-click, click, open-view table and close-all with recording view instances.
#include "duravo.h"
#include "logfilethread.h"
#include "logfolder.h"
#include "logmodule.h"
#include "loopbackhttpserver.h"
#include "servicereplyextremes.h"
#include "testsupport.h"
#include "vigilordialogs.h"
#include "vigiloremptyinstance.h"
#include "vigilorfilterdialog.h"
#include "vigilorinstanceinterface.h"
#include "vigilornavigationwidget.h"
#include "vigilortreeitem.h"
#include "vigilortreemodel.h"
#include "zavconfig.h"
#include "zavitemroles.h"

#include <QAbstractItemModelTester>
#include <QDateTimeEdit>
#include <QDirIterator>
#include <QIcon>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QScreen>
#include <QTreeView>
#include <QtTest>

#include <memory>

// Runs the navigation dock in one process against a loopback server that hands out an XML document
// at /navigation. Most tests load such a document with loadTree, look up items by name with find,
// and then read the model's roles or call the slots that clicks would reach. What comes out is
// seen through signal spies, RecordingView, noted message boxes, a count of dialogs and the log
// text. The dock is a singleton shared by all tests, so init and cleanup both reset it, while the
// server, the configurations and the log folder last for the whole run. The tests of insertItem
// and of loading time use models of their own.
Q_DECLARE_METATYPE(ZAVInstanceInterface::State)

namespace {

// A view instance that records what the dock asks of it.
class RecordingView : public VigilorInstanceInterface
{
    Q_OBJECT

public:
    // The id must be an item's ItemIdRole value, since the dock finds the open view of an item by
    // it.
    explicit RecordingView(int itemId) : mItemId(itemId) {}
    QString getInstanceName() override { return QStringLiteral("recording"); }
    int getItemId() override { return mItemId; }
    // Keeps each hash as received, so a test can tell both how often parameters came and what was
    // in them.
    bool setParameters(QVariantHash parameters) override
    {
        received.append(parameters);
        return true;
    }
    bool load() override
    {
        ++loads;
        return true;
    }
    void setFocus() override { ++focused; }

    QList<QVariantHash> received;
    int loads = 0;
    int focused = 0;
    int closed = 0;

public slots:
    // Takes itself out of the dock's table while the dock is still closing views.
    // closeAllOnSnapshot depends on the table changing in the middle of that run.
    bool closeWidgetStorage(WidgetStorage *, GUIInstanceInterface::CloseFlags) override
    {
        ++closed;
        VigilorNavigationWidget::getInstance()->slotRemoveVigilorInstance(mItemId);
        return true;
    }

private:
    int mItemId;
};

// Writes the tree as text, one line per item with two spaces of indentation per level, so that a
// whole tree can be compared as one string. A trace view under a group becomes "  Trace [1]
// link=/trace now=1 dialog=1 {}".
QString describe(const QAbstractItemModel &model, const QModelIndex &parent, int depth)
{
    QString out;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        out += QString(depth * 2, QLatin1Char(' ')) + index.data().toString();
        const QVariant type = index.data(VigilorTreeRoles::ItemTypeRole);
        // Groups have no item type; that is how they are told from the views, whose type may be 0.
        if (!type.isValid()) {
            out += QStringLiteral(" [group]");
        } else {
            const QVariantHash params = index.data(VigilorTreeRoles::ParametersRole).toHash();
            QStringList http;
            const QVariantHash query = params.value(QStringLiteral("httpparams")).toHash();
            for (auto it = query.constBegin(); it != query.constEnd(); ++it)
                http << it.key() + QLatin1Char('=') + it.value().toString();
            // A QHash has no fixed order, so the pairs are sorted to give the same text in each
            // run.
            http.sort();
            out += QStringLiteral(" [%1] link=%2").arg(type.toInt()).arg(params.value(QStringLiteral("link")).toString());
            // Type 1 is the trace view; "now" and the filter dialog are printed for it alone.
            if (type.toInt() == 1)
                out += QStringLiteral(" now=%1 dialog=%2")
                           .arg(params.value(QStringLiteral("now")).toString())
                           .arg(index.data(VigilorTreeRoles::FilterDialogEnabledRole).toBool() ? 1 : 0);
            out += QStringLiteral(" {%1}").arg(http.join(QLatin1Char(',')));
        }
        out += QLatin1Char('\n');
        out += describe(model, index, depth + 1);
    }
    return out;
}

// Groups nested levels deep below "Root", each with a parameter and placeholders in its name.
QByteArray nestedGroups(int levels)
{
    // The document is levels + 2 elements deep: Root, the groups, and the parameter inside the
    // innermost group. documentDepthBound_data counts on this.
    QByteArray document("<Root>");
    for (int i = 0; i < levels; ++i)
        document += "<Group name=\"n" + QByteArray::number(i)
                    + " $$_HOSTNAME_$$\" link=\"x\"><HttpParam name=\"p\" value=\"$$_KRT_VERSION_$$\"/>";
    // The end tags all come after the last start tag, which is what nests the groups instead of
    // placing them side by side.
    for (int i = 0; i < levels; ++i)
        document += "</Group>";
    return document + "</Root>";
}

// Standard views nested levels deep, each with a parameter; the innermost one holds innerParams
// more parameters of the same name.
QByteArray nestedViews(int levels, int innerParams)
{
    // The document begins with exactly "<Root>", six characters. nestedViewsReadEachParameterOnce
    // cuts these off to append the rest to another document.
    QByteArray document("<Root>");
    for (int i = 0; i < levels; ++i)
        document += "<StandardView name=\"n" + QByteArray::number(i)
                    + "\" link=\"x\"><HttpParam name=\"p\" value=\"v\"/>";
    // Written before any end tag, so these belong to the innermost view, and through it to the
    // views around it as well.
    for (int i = 0; i < innerParams; ++i)
        document += "<HttpParam name=\"p\" value=\"w\"/>";
    for (int i = 0; i < levels; ++i)
        document += "</StandardView>";
    return document + "</Root>";
}

} // namespace

class tst_VigilorNavigation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void documents_data();
    void documents();
    void placeholdersAtLoad();
    void groupsOpenExpanded();
    void widestNameShowsWhole();
    void rolesAndIcons();
    void itemIdsAndSearch();
    void addresses_data();
    void addresses();
    void documentDepthBound_data();
    void documentDepthBound();
    void nestedViewsReadEachParameterOnce();
    void insertItemRefusals();
    void downloadFailures_data();
    void downloadFailures();
    void doubleClickOnGroupDoesNothing();
    void doubleClickOpensClosedItem();
    void doubleClickReloadsOpenItem();
    void singleClickFocusesOpenView();
    void filterDialogDecision_data();
    void filterDialogDecision();
    void filterDialogCancelChangesNothing();
    void filterDialogValuesReachTheView();
    void activeIconFollowsOpenViews();
    void closeAllOnSnapshot();

private:
    QModelIndex loadTree(const QByteArray &document);
    QModelIndex find(const QString &name) const;
    QString logText();

    // Holds the log root too: the log writer ends before it goes.
    ZavTest::LogFolder mDir;
    // Declared after the folder, so it is destroyed before it: the configuration files lie in that
    // folder.
    std::unique_ptr<ZAVConfig> mGlobal;
    std::unique_ptr<ZAVConfig> mInstance;
    // Shared by all tests. Its lists of requests and connections keep growing, so a test has to
    // compare from the position where it began.
    std::unique_ptr<LoopbackHttpServer> mServer;
    std::unique_ptr<ZavTest::FakeClock> mClock;
    // The window with nothing but the navigation, to which the dock passes requests for new
    // sessions. The dock gets it as a plain pointer, so the dock is reset before this is
    // destroyed.
    std::unique_ptr<VigilorEmptyInstance> mEmpty;
    QStringList mBoxes;
    // Counts dialogs whatever their answer was, so a test can show that none was opened.
    int mDialogs = 0;
    // What the next dialog does and returns. init sets it to cancel; a test that needs another
    // answer replaces it before the double-click.
    std::function<int(QDialog &)> mDialogAnswer;
};

void tst_VigilorNavigation::initTestCase()
{
    qputenv("TZ", "UTC");
    // QSignalSpy can record the argument of changedState only if its type is registered.
    qRegisterMetaType<ZAVInstanceInterface::State>();
    // If this fails, QtTest runs none of the test functions, so they can rely on the folder.
    QVERIFY(mDir.isValid());
    // Sends the log below the temporary folder, where logText looks for it.
    LogModule::init({{QStringLiteral("InstanceLogPath"), mDir.filePath(QStringLiteral("logs"))},
                     {QStringLiteral("logLevel"), 4}});
    mServer = std::make_unique<LoopbackHttpServer>();
    mGlobal = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("global.xml")));
    mInstance = std::make_unique<ZAVConfig>(mDir.filePath(QStringLiteral("instance.xml")));
    // The value that $$_KRT_VERSION_$$ is replaced by; the expected names contain "WMS" for this
    // reason.
    mGlobal->setValue(QStringLiteral("Version"), QStringLiteral("WMS"));
}

void tst_VigilorNavigation::init()
{
    mClock = std::make_unique<ZavTest::FakeClock>(QDateTime(QDate(2026, 3, 7), QTime(9, 8, 7)));
    // Set again before each row, because the address and failure tests overwrite it.
    mGlobal->setValue(QStringLiteral("Server/LOGCOLAPP/Path"), mServer->baseUrl());
    // The row without an answer sets a short timeout, which must not carry over to later tests.
    mInstance->remove(QStringLiteral("NavigationTimeout"));
    VigilorNavigationWidget::getInstance()->resetForTest();
    mEmpty = std::make_unique<VigilorEmptyInstance>();
    mBoxes.clear();
    mDialogs = 0;
    // Cancel is the default, so a dialog that no test expected can't let a request through.
    mDialogAnswer = [](QDialog &dialog) {
        dialog.reject();
        return int(QDialog::Rejected);
    };
    VigilorDialogs::setBoxRunner([this](QMessageBox &box) {
        mBoxes << box.windowTitle() + QLatin1Char('|') + box.text();
        return int(QMessageBox::Ok);
    });
    // Reads mDialogAnswer when a dialog opens, so a test can change it at any time after init.
    VigilorDialogs::setDialogRunner([this](QDialog &dialog) {
        ++mDialogs;
        return mDialogAnswer(dialog);
    });
}

void tst_VigilorNavigation::cleanup()
{
    VigilorDialogs::setBoxRunner({});
    VigilorDialogs::setDialogRunner({});
    // The dock goes back to its initial state while the window it was given still exists;
    // destroying mEmpty first would leave the dock with a dangling pointer.
    VigilorNavigationWidget::getInstance()->resetForTest();
    mEmpty.reset();
    mClock.reset();
}

QString tst_VigilorNavigation::logText()
{
    // Lines may still be on their way to the file, so it is read only after the flush. If that
    // fails, the text is empty and the caller's contains() check fails.
    if (!LogFileThread::getInstance()->waitForFlushed())
        return QString();
    QString all;
    QDirIterator it(mDir.filePath(QStringLiteral("logs")), {QStringLiteral("*.log")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(ZavTest::readFile(it.next()));
    return all;
}

// Serves the document and has the dock load it. The callers read the tree directly afterwards, so
// the load must be complete when initNavigation returns. The result is the first top-level item,
// or an invalid index if the tree is empty.
QModelIndex tst_VigilorNavigation::loadTree(const QByteArray &document)
{
    mServer->setAnswer(QStringLiteral("/navigation"), 200, document);
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    dock->initNavigation(mGlobal.get(), mInstance.get(), mEmpty.get());
    return dock->model()->index(0, 0);
}

// Searches from the first top-level row downwards and through the rows after it, so the whole tree
// is covered. The first exact match wins, which is why the documents use distinct names; without a
// match the index is invalid.
QModelIndex tst_VigilorNavigation::find(const QString &name) const
{
    VigilorTreeModel *model = VigilorNavigationWidget::getInstance()->model();
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

void tst_VigilorNavigation::documents_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("tree");
    // A trace view without a "now" attribute counts as now=0, as "Quiet" shows. A group without
    // children still gets its row.
    QTest::newRow("groups and both view kinds")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root><Group name=\"Lager\">"
                      "<StandardView name=\"Status\" link=\"/status\"><HttpParam name=\"a\" value=\"1\"/></StandardView>"
                      "<TraceView name=\"Trace\" link=\"/trace\" now=\"1\" showDialog=\"1\"/>"
                      "<TraceView name=\"Quiet\" link=\"/q\" showDialog=\"0\"/></Group>"
                      "<Group name=\"Leer\"/></Root>")
        << "Lager [group]\n  Status [0] link=/status {a=1}\n  Trace [1] link=/trace now=1 dialog=1 {}\n"
           "  Quiet [1] link=/q now=0 dialog=0 {}\nLeer [group]\n";
    // "Outer" has p=1 of its own, but the p=2 inside "Inner" comes later in the document and
    // replaces it. q stays with "Outer" because it stands outside "Inner". Parameters with an
    // empty or missing name are dropped.
    QTest::newRow("nested views share the inner parameters, later names win")
        << QByteArray("<Root><StandardView name=\"Outer\" link=\"/o\"><HttpParam name=\"p\" value=\"1\"/>"
                      "<HttpParam name=\"q\" value=\"x\"/>"
                      "<StandardView name=\"Inner\" link=\"/i\"><HttpParam name=\"p\" value=\"2\"/>"
                      "<HttpParam name=\"\" value=\"skipped\"/><HttpParam value=\"skipped too\"/></StandardView>"
                      "</StandardView></Root>")
        << "Outer [0] link=/o {p=2,q=x}\n  Inner [0] link=/i {p=2}\n";
    // "Hidden" disappears together with the unknown element around it, and "B" follows "A"
    // directly. Missing attributes give an empty link and zeros, not an error.
    QTest::newRow("unknown elements are skipped with their subtree, leaving no gap")
        << QByteArray("<Root><Group name=\"A\"/><Folder name=\"X\"><StandardView name=\"Hidden\"/></Folder>"
                      "<Group name=\"B\"><Note/><TraceView name=\"C\"/></Group></Root>")
        << "A [group]\nB [group]\n  C [1] link= now=0 dialog=0 {}\n";
    QTest::newRow("a group without name") << QByteArray("<Root><Group/></Root>") << " [group]\n";
    // A document with another top element is well-formed XML, so it gives an empty tree and no
    // message box; documents checks both.
    QTest::newRow("no Root element") << QByteArray("<Navigation><Group name=\"A\"/></Navigation>") << "";
    QTest::newRow("an empty Root") << QByteArray("<Root/>") << "";
}

void tst_VigilorNavigation::documents()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, tree);
    loadTree(document);
    QCOMPARE(describe(*VigilorNavigationWidget::getInstance()->model(), QModelIndex(), 0), tree);
    QVERIFY(mBoxes.isEmpty());
}

// Version and host are filled in while loading, in the names and in the parameter values. The link
// and the date and time placeholders stay as they are.
void tst_VigilorNavigation::placeholdersAtLoad()
{
    loadTree("<Root><Group name=\"$$_KRT_VERSION_$$ on $$_HOSTNAME_$$\"><TraceView name=\"T $$_KRT_VERSION_$$\" "
             "link=\"/t/$$_KRT_VERSION_$$\"><HttpParam name=\"host\" value=\"$$_HOSTNAME_$$\"/>"
             "<HttpParam name=\"day\" value=\"$$_DATE_$$-$$_TIME_$$\"/></TraceView></Group></Root>");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(mServer->port());
    QVERIFY(find(QStringLiteral("WMS on ") + host).isValid());
    const QModelIndex trace = find(QStringLiteral("T WMS"));
    QVERIFY(trace.isValid());
    const QVariantHash params = trace.data(VigilorTreeRoles::ParametersRole).toHash();
    QCOMPARE(params.value(QStringLiteral("name")).toString(), QStringLiteral("T WMS"));
    // The link is taken as written.
    QCOMPARE(params.value(QStringLiteral("link")).toString(), QStringLiteral("/t/$$_KRT_VERSION_$$"));
    QCOMPARE(params.value(QStringLiteral("servername")).toString(), mServer->baseUrl());
    const QVariantHash http = params.value(QStringLiteral("httpparams")).toHash();
    QCOMPARE(http.value(QStringLiteral("host")).toString(), host);
    // Date and time wait for the moment the item is opened.
    QCOMPARE(http.value(QStringLiteral("day")).toString(), QStringLiteral("$$_DATE_$$-$$_TIME_$$"));
}

// The tree opens with every group expanded: the pages and traces are there to double-click.
void tst_VigilorNavigation::groupsOpenExpanded()
{
    loadTree("<Root><Group name=\"Outer\"><Group name=\"Inner\"><TraceView name=\"T\" link=\"/t\"/></Group></Group>"
             "<Group name=\"Second\"><StandardView name=\"S\" link=\"/s\"/></Group></Root>");
    QTreeView *view = VigilorNavigationWidget::getInstance()->treeView();
    for (const QString &group : {QStringLiteral("Outer"), QStringLiteral("Inner"), QStringLiteral("Second")}) {
        const QModelIndex index = find(group);
        // isExpanded is false for an invalid index too, so this first check tells a missing group
        // from a collapsed one.
        QVERIFY2(index.isValid(), qPrintable(group));
        QVERIFY2(view->isExpanded(index), qPrintable(group));
    }
}

// The dock comes up as wide as its widest name, the host's group with its address (within half
// of the screen): the name shows whole, not cut to "Demo warehouse (127.0.0.1:…".
void tst_VigilorNavigation::widestNameShowsWhole()
{
    const QString name = QStringLiteral("Demo warehouse of the north (127.0.0.1:54321)");
    loadTree("<Root><Group name=\"" + name.toUtf8() + "\"><Group name=\"Host\">"
             "<StandardView name=\"Overview\" link=\"/o\"/></Group></Group></Root>");
    QTreeView *view = VigilorNavigationWidget::getInstance()->treeView();
    // The least width the name needs as a top-level item: one indentation, the icon and the text.
    // Margins aren't counted, so the real need can be a little larger.
    const int content = view->indentation() + view->iconSize().width() + view->fontMetrics().horizontalAdvance(name);
    // Makes sure the name is really wide. With a very small content width the comparison below
    // would hold without showing anything.
    QVERIFY2(content > 300, qPrintable(QString::number(content)));
    const int bound = view->screen()->availableGeometry().width() / 2;
    // On a narrow screen the half-screen bound is smaller than the name, and reaching that bound
    // is then enough.
    QVERIFY2(view->sizeHint().width() >= qMin(content, bound),
             qPrintable(QStringLiteral("%1 for %2").arg(view->sizeHint().width()).arg(content)));
}

// Covers what the model tells the view about the three kinds of item, how the icon changes with an
// open view, and which writes setData refuses.
void tst_VigilorNavigation::rolesAndIcons()
{
    loadTree("<Root><Group name=\"G\"><StandardView name=\"S\" link=\"/s\"/><TraceView name=\"T\" link=\"/t\"/></Group></Root>");
    VigilorTreeModel *model = VigilorNavigationWidget::getInstance()->model();
    const QModelIndex group = find(QStringLiteral("G"));
    const QModelIndex standard = find(QStringLiteral("S"));
    const QModelIndex trace = find(QStringLiteral("T"));
    // A group can be expanded but not selected; the two kinds of view can be both.
    QCOMPARE(model->flags(group), Qt::ItemFlags(Qt::ItemIsEnabled));
    QCOMPARE(model->flags(standard), Qt::ItemFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    QCOMPARE(model->flags(trace), Qt::ItemFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    // Groups have neither parameters nor a type. Invalid values, rather than empty ones, let
    // callers tell them apart.
    QVERIFY(!group.data(VigilorTreeRoles::ParametersRole).isValid());
    QVERIFY(!group.data(VigilorTreeRoles::ItemTypeRole).isValid());
    for (const QModelIndex &index : {group, standard, trace})
        QCOMPARE(index.data(Qt::SizeHintRole).toSize(), QSize(26, 26));
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("PGM2893"));
    QVERIFY(!model->headerData(0, Qt::Vertical).isValid());

    // Icons: the standard icon until a view is open, then the active one.
    Duravo *duravo = GetDuravo();
    // QIcon has no comparison, so icons are drawn at one size and compared as images.
    const auto image = [](const QVariant &icon) {
        return icon.value<QIcon>().pixmap(QSize(24, 24)).toImage();
    };
    const QImage standardIcon = duravo->createIcon(QStringLiteral("commandprompt.png"), QString()).pixmap(QSize(24, 24)).toImage();
    QCOMPARE(image(standard.data(Qt::DecorationRole)), standardIcon);
    // Builds the expected active icon from the same image files and steps, so the comparison
    // doesn't need a stored picture.
    const QPixmap base = duravo->createPixmap(QStringLiteral("commandprompttrace.png"), QString())
                             .scaledToWidth(24, Qt::SmoothTransformation);
    const QPixmap overlay = duravo->createPixmap(QStringLiteral("filter.png"), QString()).scaledToWidth(12);
    const QImage expectedActive = QIcon(duravo->createOverlayPixmap(base, overlay, 0, 11, 0.75)).pixmap(QSize(24, 24)).toImage();
    // Changes which icon DecorationRole gives from now on. StandardIconRole still gives the one
    // without the overlay.
    QVERIFY(model->setData(trace, true, VigilorTreeRoles::InstanceOpenRole));
    QCOMPARE(image(trace.data(Qt::DecorationRole)), expectedActive);
    // The two icons must really differ; if they were the same picture, the comparison above would
    // say nothing about the switch.
    QVERIFY(image(trace.data(Qt::DecorationRole)) != image(trace.data(VigilorTreeRoles::StandardIconRole)));
    QVERIFY(!image(group.data(Qt::DecorationRole)).isNull());
    QVERIFY(!group.data(VigilorTreeRoles::ActiveIconRole).isValid());

    // Read-only, unknown and out-of-range writes are refused.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // The spy was created after the write to InstanceOpenRole, so a count of 0 below means that
    // none of the refused writes reported a change.
    QVERIFY(!model->setData(standard, 99, VigilorTreeRoles::ItemIdRole));
    QVERIFY(!model->setData(standard, QIcon(), Qt::DecorationRole));
    QVERIFY(!model->setData(standard, 1, Qt::UserRole + 40));
    // The role itself isn't the reason for the refusal that matters here: the value is an invalid
    // QVariant.
    QVERIFY(!model->setData(standard, QVariant(), VigilorTreeRoles::StandardIconRole));
    QVERIFY(!model->data(model->index(standard.row(), 1, standard.parent()), Qt::DecorationRole).isValid());
    QVERIFY(!standard.data(Qt::UserRole + 40).isValid());
    QCOMPARE(changed.count(), 0);
    // The name can be changed through EditRole, and a successful write reports exactly one change.
    QVERIFY(model->setData(standard, QStringLiteral("Renamed"), Qt::EditRole));
    QCOMPARE(changed.count(), 1);
}

void tst_VigilorNavigation::itemIdsAndSearch()
{
    // The ids are numbered in the order G, S, H, T, U: a group first, then what it contains, then
    // its next sibling.
    loadTree("<Root><Group name=\"G\"><StandardView name=\"S\"/><Group name=\"H\"><TraceView name=\"T\"/></Group></Group>"
             "<StandardView name=\"U\"/></Root>");
    VigilorTreeModel *model = VigilorNavigationWidget::getInstance()->model();
    QList<int> ids;
    for (const char *name : {"G", "S", "H", "T", "U"})
        ids << find(QLatin1String(name)).data(VigilorTreeRoles::ItemIdRole).toInt();
    // Numbered in pre-order of construction.
    for (int i = 1; i < ids.size(); ++i)
        QCOMPARE(ids.at(i), ids.at(i - 1) + 1);
    // "T" lies two groups deep, so the search has to go down into children and not only along the
    // top level.
    const QModelIndex found = model->findIndexById(ids.at(3), model->index(0, 0));
    QCOMPARE(found, find(QStringLiteral("T")));
    // The id just before the first one belongs to no item in this tree, so the result is an
    // invalid index.
    QVERIFY(!model->findIndexById(ids.at(0) - 1, model->index(0, 0)).isValid());
    // The search runs from the start index through its following siblings only.
    QVERIFY(!model->findIndexById(ids.at(0), model->index(1, 0)).isValid());
}

void tst_VigilorNavigation::documentDepthBound_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("loaded");
    // The rows are derived from the model's own constant and move with it. With a bound of 1024,
    // 1022 groups plus "Root" and the parameter reach it exactly, and 1023 groups exceed it by
    // one.
    const int bound = VigilorTreeModel::MaximumDocumentDepth;
    // "Root" is the first level, the parameter in the innermost group the last.
    QTest::newRow("groups at the bound") << bound - 2 << true;
    QTest::newRow("groups one level above the bound") << bound - 1 << false;
    QTest::newRow("3000 nested groups") << 3000 << false;
}

void tst_VigilorNavigation::documentDepthBound()
{
    QFETCH(int, levels);
    QFETCH(bool, loaded);
    loadTree(nestedGroups(levels));
    VigilorTreeModel *model = VigilorNavigationWidget::getInstance()->model();
    if (!loaded) {
        // A document that is too deep is reported like broken XML, and nothing of it is left in
        // the tree.
        QCOMPARE(mBoxes, QStringList{QStringLiteral("KRT2053|PGM3416")});
        QCOMPARE(model->rowCount(), 0);
        QVERIFY(logText().contains(QStringLiteral("LogCollector XML file is invalid: elements nested deeper than %1 levels")
                                       .arg(VigilorTreeModel::MaximumDocumentDepth)));
        return;
    }
    QVERIFY(mBoxes.isEmpty());
    QModelIndex deepest;
    int depth = 0;
    // Follows the first child step by step in a loop. Each level must have exactly one row, so
    // this path is the whole tree.
    for (QModelIndex index = model->index(0, 0); index.isValid(); index = model->index(0, 0, index)) {
        QCOMPARE(model->rowCount(index.parent()), 1);
        deepest = index;
        ++depth;
    }
    QCOMPARE(depth, levels);
    // The names are numbered from 0, so the innermost group is n(levels - 1). Its host placeholder
    // must be filled in at this depth too.
    QCOMPARE(deepest.data().toString(), QStringLiteral("n%1 127.0.0.1:%2").arg(levels - 1).arg(mServer->port()));
    // The search by id must also reach the bottom of the deepest tree that can be loaded.
    QCOMPARE(model->findIndexById(deepest.data(VigilorTreeRoles::ItemIdRole).toInt(), model->index(0, 0)), deepest);
}

void tst_VigilorNavigation::nestedViewsReadEachParameterOnce()
{
    // The chain of nested views as the server sends it: each view has the parameters of all.
    VigilorTreeModel *model = VigilorNavigationWidget::getInstance()->model();
    // 1000 views plus "Root" and the parameter are 1002 levels, which is still within the depth
    // bound.
    loadTree(nestedViews(1000, 0));
    QVERIFY(mBoxes.isEmpty());
    int depth = 0;
    for (QModelIndex index = model->index(0, 0); index.isValid(); index = model->index(0, 0, index), ++depth) {
        QCOMPARE(index.data().toString(), QStringLiteral("n%1").arg(depth));
        const QVariantHash http = index.data(VigilorTreeRoles::ParametersRole).toHash()
                                      .value(QStringLiteral("httpparams")).toHash();
        // The views all use the same name and value, so the shared parameters add up to a single
        // entry at each level.
        QCOMPARE(http, (QVariantHash{{QStringLiteral("p"), QStringLiteral("v")}}));
    }
    QCOMPARE(depth, 1000);

    // Many parameters in the innermost of them: read once each, loading takes about as long as
    // the same elements side by side; read again for every view around them, many times longer.
    const auto load = [](const QByteArray &text, qint64 *milliseconds) {
        // Parsing lies outside the measured time. An unreadable document gives -1, a row count
        // that no comparison expects.
        QDomDocument document;
        if (!VigilorTreeModel::readDocument(text, &document))
            return -1;
        VigilorTreeModel loaded;
        // Processor time: a loaded machine slows one of the two loadings more than the other
        // on the clock.
        ZavTest::AtOnceTimer timer;
        const bool ok = loaded.loadDocument(document, 0, QModelIndex());
        *milliseconds = timer.cpuElapsed();
        return ok ? loaded.rowCount() : -1;
    };
    QByteArray flat("<Root>");
    // The flat document holds the same elements as the nested one: 999 views here and one more
    // with the 20000 parameters.
    for (int i = 0; i < 999; ++i)
        flat += "<StandardView name=\"n" + QByteArray::number(i) + "\" link=\"x\"><HttpParam name=\"p\" value=\"v\"/></StandardView>";
    // mid(6) drops the second "<Root>", while the "</Root>" at the end of the appended part closes
    // the document. That gives 1000 rows at the top level.
    flat += nestedViews(1, 20000).mid(6);
    qint64 flatTime = 0;
    qint64 nestedTime = 0;
    QCOMPARE(load(flat, &flatTime), 1000);
    QCOMPARE(load(nestedViews(1000, 20000), &nestedTime), 1);
    // Reading the 20000 parameters again for each of the 1000 views would mean 20 million reads
    // instead of about 20000. The factor 4 and the 250 ms leave room for normal variation, which
    // matters most when both times are short.
    QVERIFY2(nestedTime < 4 * flatTime + 250, qPrintable(QStringLiteral("nested %1 ms, side by side %2 ms").arg(nestedTime).arg(flatTime)));
}

void tst_VigilorNavigation::insertItemRefusals()
{
    VigilorTreeModel model;
    // Checks the model's signals, indexes and parents on each change and reports a violation as a
    // failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QDomDocument document;
    QVERIFY(VigilorTreeModel::readDocument("<Root><Group name=\"A\"><Group name=\"B\"/></Group></Root>", &document));
    QVERIFY(model.loadDocument(document, 0, QModelIndex()));
    const QModelIndex a = model.index(0, 0);
    const QModelIndex b = model.index(0, 0, a);
    // Created after the document is loaded, so it counts the insertions below and not those of the
    // load.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // One item is one row, whatever count says.
    auto *fresh = new VigilorTreeItem(QStringLiteral("C"), nullptr);
    QVERIFY(model.insertItem(0, 3, b, fresh));
    QCOMPARE(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Both are 0, so one row was
    // announced although count was 3.
    QCOMPARE(inserted.last().at(1).toInt(), 0);
    QCOMPARE(inserted.last().at(2).toInt(), 0);
    QCOMPARE(model.rowCount(b), 1);

    // An item that cannot go there is refused before the views hear of a row; the caller keeps it.
    VigilorTreeItem *itemA = model.getItem(a);
    VigilorTreeItem *itemB = model.getItem(b);
    QVERIFY(!model.insertItem(0, 1, b, itemB));       // the parent itself
    QVERIFY(!model.insertItem(0, 1, b, itemA));       // an ancestor of the parent
    QVERIFY(!model.insertItem(0, 1, QModelIndex(), fresh)); // already in the tree
    QVERIFY(!model.insertItem(5, 1, b, fresh));
    // Held by a unique_ptr because a refused item stays with the caller. If the model had taken it
    // as well, it would be deleted twice.
    auto loose = std::make_unique<VigilorTreeItem>(QStringLiteral("D"), nullptr);
    // "B" has one child, so rows 0 and 1 are possible and row 2 is not.
    QVERIFY(!model.insertItem(2, 1, b, loose.get()));  // a row beyond the end
    // The refusal must leave no trace in the item: it still has no parent.
    QVERIFY(!loose->parentItem());
    // Still only the first insertion: the refusals sent no signal, and the row counts and the
    // parent below are unchanged.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rowCount(a), 1);
    QCOMPARE(model.rowCount(b), 1);
    QCOMPARE(itemB->parentItem(), itemA);
}

void tst_VigilorNavigation::addresses_data()
{
    QTest::addColumn<QString>("configured");   // %1 is the loopback port
    QTest::addColumn<QString>("servername");   // the address the views get
    QTest::addColumn<bool>("plainRequest");    // the server sees "GET /navigation"
    QTest::addColumn<bool>("tls");             // a TLS handshake reaches the server
    QTest::newRow("host and port") << "127.0.0.1:%1" << "http://127.0.0.1:%1" << true << false;
    QTest::newRow("http address") << "http://127.0.0.1:%1" << "http://127.0.0.1:%1" << true << false;
    // The request goes to /navigation whatever path is configured, but the views still get the
    // address with its path.
    QTest::newRow("a path is replaced") << "http://127.0.0.1:%1/monitor/start.html"
                                        << "http://127.0.0.1:%1/monitor/start.html" << true << false;
    // The server speaks plain HTTP. The TLS greeting arrives but never becomes a request, so the
    // download fails with a message box.
    QTest::newRow("https is used as it is") << "https://127.0.0.1:%1" << "https://127.0.0.1:%1" << false << true;
    QTest::newRow("empty address") << "" << "" << false << false;
}

void tst_VigilorNavigation::addresses()
{
    QFETCH(QString, configured);
    QFETCH(QString, servername);
    QFETCH(bool, plainRequest);
    QFETCH(bool, tls);
    const QString port = QString::number(mServer->port());
    mGlobal->setValue(QStringLiteral("Server/LOGCOLAPP/Path"), configured.arg(port));
    // The server outlives the rows, so only requests and connections after these positions belong
    // to this one.
    const int requestsBefore = mServer->requestLines().size();
    const int connectionsBefore = mServer->firstBytes().size();
    const QModelIndex first = loadTree("<Root><StandardView name=\"S\" link=\"/s\"/></Root>");
    const QStringList requests = mServer->requestLines().mid(requestsBefore);
    if (plainRequest) {
        // Exactly one request, so the dock neither tries a second address nor loads twice.
        QCOMPARE(requests, QStringList{QStringLiteral("GET /navigation HTTP/1.1")});
        QCOMPARE(first.data(VigilorTreeRoles::ParametersRole).toHash().value(QStringLiteral("servername")).toString(),
                 servername.arg(port));
        QVERIFY(mBoxes.isEmpty());
    } else {
        QVERIFY(requests.isEmpty());
        // The message is the same whether the address is empty or the TLS connection fails, and
        // the tree stays empty.
        QCOMPARE(mBoxes, QStringList{QStringLiteral("KRT2053|KRT2048")});
        QVERIFY(!first.isValid());
    }
    const QList<QByteArray> connections = mServer->firstBytes().mid(connectionsBefore);
    // A TLS handshake record begins with the byte 0x16, whereas a plain request would begin with
    // "GET". Without a connection the result is false.
    QCOMPARE(!connections.isEmpty() && connections.first().startsWith('\x16'), tls);
    QCOMPARE(VigilorTreeModel::serverAddress(mGlobal.get()), configured.isEmpty() ? QStringLiteral("http://") : servername.arg(port));
}

void tst_VigilorNavigation::downloadFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("document"); // the server's answer for the failure "xml"
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("logLine");
    // The number at the end of the log line is Qt's NetworkError value: 1 for a refused
    // connection, 203 for content not found, and 4 in the last of these rows for a timeout.
    QTest::newRow("server down") << "down" << QByteArray() << "KRT2053|KRT2048"
                                 << "Error on connecting to LogCollectorServer QNetworkReply::NetworkError:1";
    QTest::newRow("HTTP 404") << "404" << QByteArray() << "KRT2053|KRT2048"
                              << "Error on connecting to LogCollectorServer QNetworkReply::NetworkError:203";
    // "A" is never closed, so the document arrives completely but can't be parsed. That gives
    // another message than a failed connection.
    QTest::newRow("broken XML") << "xml" << QByteArray("<Root><Group name=\"A\"></Root>") << "KRT2053|PGM3416"
                                << "LogCollector XML file is invalid";
    QTest::newRow("no answer") << "silent" << QByteArray() << "KRT2053|KRT2048"
                               << "Error on connecting to LogCollectorServer QNetworkReply::NetworkError:4";
    // Answers beyond the bounds of the system's XML reader, a group behind the extreme part: each
    // refused at once with the reader's reason, nothing of it in the tree.
    const QString refusals[] = {QStringLiteral("elements nested deeper than 1024 levels"),
                                QStringLiteral("a start tag carries more than 1024 attributes")};
    const QVector<ZavTest::ServiceReplyExtreme> extremes =
        ZavTest::serviceReplyExtremes("Root", "<Group name=\"A\"/>");
    // The reasons are matched to the extremes by position, so the array needs one entry per
    // extreme in the same order.
    for (int i = 0; i < extremes.size(); ++i)
        QTest::newRow(extremes.at(i).name) << "xml" << extremes.at(i).payload << "KRT2053|PGM3416"
                                           << "LogCollector XML file is invalid: " + refusals[i];
}

void tst_VigilorNavigation::downloadFailures()
{
    QFETCH(QString, failure);
    QFETCH(QByteArray, document);
    QFETCH(QString, box);
    QFETCH(QString, logLine);
    std::unique_ptr<LoopbackHttpServer> gone;
    if (failure == QLatin1String("down")) {
        // Starts a server only to learn a free port and stops it again, which leaves an address
        // where nothing listens.
        gone = std::make_unique<LoopbackHttpServer>();
        const QString address = gone->baseUrl();
        gone.reset();
        mGlobal->setValue(QStringLiteral("Server/LOGCOLAPP/Path"), address);
    } else if (failure == QLatin1String("404")) {
        mServer->setAnswer(QStringLiteral("/navigation"), 404, "not here");
    } else if (failure == QLatin1String("xml")) {
        mServer->setAnswer(QStringLiteral("/navigation"), 200, document);
    } else {
        mServer->setAnswer(QStringLiteral("/navigation"), 200, "<Root/>", -1);
        // Keeps the wait short in the row where the server doesn't answer; init removes the
        // setting afterwards.
        mInstance->setValue(QStringLiteral("NavigationTimeout"), 1);
    }
    // Started directly before the load. It is checked only for the XML rows, as the others wait on
    // the network.
    ZavTest::AtOnceTimer timer;
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    dock->initNavigation(mGlobal.get(), mInstance.get(), mEmpty.get());
    // Refused as it is read, whatever the document holds: the time is that of the download, with
    // room (an answer read in quadratic time takes most of a minute).
    if (failure == QLatin1String("xml"))
        QVERIFY2(timer.within(5), qPrintable(timer.said()));
    QCOMPARE(mBoxes, QStringList{box});
    QCOMPARE(dock->model()->rowCount(), 0);
    // A failed download still counts as initialised; the dock goes on working with an empty tree.
    QVERIFY(dock->isInitialized());
    QVERIFY2(logText().contains(logLine), qPrintable(logLine));
    // The dock still hands requests to the navigation-only window.
    QSignalSpy sessions(mEmpty.get(), &GUIInstanceInterface::createNewSession);
    // Emitted by hand because the tree has no item to double-click. The new session shows that the
    // connection to the window was made despite the failure.
    emit dock->sigShowInstance({{QStringLiteral("itemtype"), 0}});
    QCOMPARE(sessions.count(), 1);
}

// Covers a group, which has nothing to open, and an invalid index. Neither may send a request or
// open a dialog.
void tst_VigilorNavigation::doubleClickOnGroupDoesNothing()
{
    loadTree("<Root><Group name=\"G\"><StandardView name=\"S\"/></Group></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    QSignalSpy shown(dock, &VigilorNavigationWidget::sigShowInstance);
    dock->slotTreeViewDblClick(find(QStringLiteral("G")));
    dock->slotTreeViewDblClick(QModelIndex());
    QCOMPARE(shown.count(), 0);
    QCOMPARE(mDialogs, 0);
}

void tst_VigilorNavigation::doubleClickOpensClosedItem()
{
    // The second parameter contains the date twice, so replacing just the first occurrence would
    // be noticed.
    loadTree("<Root><StandardView name=\"S\" link=\"/s\"><HttpParam name=\"day\" value=\"$$_DATE_$$\"/>"
             "<HttpParam name=\"at\" value=\"$$_DATE_$$ $$_TIME_$$ $$_DATE_$$\"/></StandardView></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    QSignalSpy sessions(mEmpty.get(), &GUIInstanceInterface::createNewSession);
    const QModelIndex item = find(QStringLiteral("S"));
    dock->slotTreeViewDblClick(item);
    QCOMPARE(mDialogs, 0);
    QCOMPARE(sessions.count(), 1);
    // The request travels as a hash in the first argument of createNewSession. It holds the item's
    // parameters together with its id and type.
    const QVariantHash request = sessions.at(0).at(0).value<QVariantHash>();
    QCOMPARE(request.value(QStringLiteral("itemid")).toInt(), item.data(VigilorTreeRoles::ItemIdRole).toInt());
    QCOMPARE(request.value(QStringLiteral("itemtype")).toInt(), 0);
    QCOMPARE(request.value(QStringLiteral("name")).toString(), QStringLiteral("S"));
    const QVariantHash http = request.value(QStringLiteral("httpparams")).toHash();
    // The date comes from the clock as 20260307. In the next value the time 9:08:07 becomes
    // 090807, with leading zeros.
    QCOMPARE(http.value(QStringLiteral("day")).toString(), QStringLiteral("20260307"));
    QCOMPARE(http.value(QStringLiteral("at")).toString(), QStringLiteral("20260307 090807 20260307"));
    // The item itself keeps its placeholders for the next opening.
    QCOMPARE(item.data(VigilorTreeRoles::ParametersRole).toHash().value(QStringLiteral("httpparams")).toHash()
                 .value(QStringLiteral("day")).toString(),
             QStringLiteral("$$_DATE_$$"));
}

void tst_VigilorNavigation::doubleClickReloadsOpenItem()
{
    loadTree("<Root><StandardView name=\"S\" link=\"/s\"><HttpParam name=\"day\" value=\"$$_DATE_$$\"/></StandardView></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    const QModelIndex item = find(QStringLiteral("S"));
    // Registered under the item's id, so the double-click finds an open view and goes to it
    // instead of asking for a new session.
    RecordingView view(item.data(VigilorTreeRoles::ItemIdRole).toInt());
    dock->addVigilorInstance(&view);
    QSignalSpy shown(dock, &VigilorNavigationWidget::sigShowInstance);
    // Moves past midnight after the load. The view must get 20260308, which shows that the date is
    // filled in at the double-click and not when the tree is built.
    mClock->setDateTime(QDateTime(QDate(2026, 3, 8), QTime(0, 0, 1)));
    dock->slotTreeViewDblClick(item);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(view.received.size(), 1);
    QCOMPARE(view.loads, 1);
    QCOMPARE(view.received.first().value(QStringLiteral("httpparams")).toHash().value(QStringLiteral("day")).toString(),
             QStringLiteral("20260308"));
    // The id goes along only when a new session is requested; a view that is already open gets its
    // parameters without it.
    QVERIFY(!view.received.first().contains(QStringLiteral("itemid")));
    // The view is about to leave its scope, so the dock must forget its pointer first.
    dock->slotRemoveVigilorInstance(view.getItemId());
}

void tst_VigilorNavigation::singleClickFocusesOpenView()
{
    loadTree("<Root><StandardView name=\"S\"/><StandardView name=\"U\"/></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    RecordingView view(find(QStringLiteral("S")).data(VigilorTreeRoles::ItemIdRole).toInt());
    dock->addVigilorInstance(&view);
    // "U" has no open view, so a click on it must not give the focus to the view of another item.
    dock->slotTreeViewClicked(find(QStringLiteral("U")));
    QCOMPARE(view.focused, 0);
    dock->slotTreeViewClicked(find(QStringLiteral("S")));
    QCOMPARE(view.focused, 1);
    dock->slotRemoveVigilorInstance(view.getItemId());
    // After removal the dock no longer knows a view for "S", and the focus count stays at 1.
    dock->slotTreeViewClicked(find(QStringLiteral("S")));
    QCOMPARE(view.focused, 1);
}

// showDialog="1" always asks. Otherwise the start, end, "now" and level of the item decide, by the
// rules that tst_VigilorFilter covers with checkFilterValues: the dialog opens when they can't be
// used as they are.
void tst_VigilorNavigation::filterDialogDecision_data()
{
    QTest::addColumn<QString>("attributes");  // of the trace item
    QTest::addColumn<QString>("params");      // its HttpParam elements
    QTest::addColumn<bool>("dialog");
    QTest::newRow("showDialog 1 always asks") << "showDialog=\"1\""
        << "<HttpParam name=\"from\" value=\"20260307_000000\"/><HttpParam name=\"to\" value=\"20260308_000000\"/>"
           "<HttpParam name=\"loglevel\" value=\"63\"/>" << true;
    // Without a start there is nothing to check, so the trace opens without a question.
    QTest::newRow("nothing to check") << "" << "" << false;
    QTest::newRow("a usable range and levels") << ""
        << "<HttpParam name=\"from\" value=\"20260307_000000\"/><HttpParam name=\"to\" value=\"20260308_000000\"/>"
           "<HttpParam name=\"loglevel\" value=\"63\"/>" << false;
    QTest::newRow("an unreadable start asks") << ""
        << "<HttpParam name=\"from\" value=\"yesterday\"/><HttpParam name=\"to\" value=\"20260308_000000\"/>"
           "<HttpParam name=\"loglevel\" value=\"63\"/>" << true;
    // Both ends can be read, but the end is a day before the start, so the user has to choose a
    // range.
    QTest::newRow("an end before the start asks") << ""
        << "<HttpParam name=\"from\" value=\"20260307_000000\"/><HttpParam name=\"to\" value=\"20260306_000000\"/>"
           "<HttpParam name=\"loglevel\" value=\"63\"/>" << true;
    QTest::newRow("level 0 asks") << ""
        << "<HttpParam name=\"from\" value=\"20260307_000000\"/><HttpParam name=\"to\" value=\"20260308_000000\"/>"
           "<HttpParam name=\"loglevel\" value=\"0\"/>" << true;
    // The start can be read only once $$_DATE_$$ has become 20260307, so the placeholders must be
    // filled in before the check. The unreadable "never" doesn't matter because "now" replaces the
    // end.
    QTest::newRow("now needs no end") << "now=\"1\""
        << "<HttpParam name=\"from\" value=\"$$_DATE_$$_000000\"/><HttpParam name=\"to\" value=\"never\"/>"
           "<HttpParam name=\"loglevel\" value=\"7\"/>" << false;
}

void tst_VigilorNavigation::filterDialogDecision()
{
    QFETCH(QString, attributes);
    QFETCH(QString, params);
    QFETCH(bool, dialog);
    // The two-argument form of arg() fills both places in one pass, so a percent sign in the
    // inserted text wouldn't be taken for a place.
    loadTree(QStringLiteral("<Root><TraceView name=\"T\" link=\"/t\" %1>%2</TraceView></Root>").arg(attributes, params).toUtf8());
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    QSignalSpy shown(dock, &VigilorNavigationWidget::sigShowInstance);
    dock->slotTreeViewDblClick(find(QStringLiteral("T")));
    QCOMPARE(mDialogs, dialog ? 1 : 0);
    // The answer here is Cancel: a dialog stops the request.
    QCOMPARE(shown.count(), dialog ? 0 : 1);
    if (dialog) {
        // A cancelled dialog isn't remembered: the next double-click asks again.
        dock->slotTreeViewDblClick(find(QStringLiteral("T")));
        QCOMPARE(mDialogs, 2);
    }
}

void tst_VigilorNavigation::filterDialogCancelChangesNothing()
{
    loadTree("<Root><TraceView name=\"T\" link=\"/t\" showDialog=\"1\"/></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    const QModelIndex item = find(QStringLiteral("T"));
    // A copy from before the double-click, to show that cancelling doesn't write half-filled
    // filter values into the item.
    const QVariantHash before = item.data(VigilorTreeRoles::ParametersRole).toHash();
    RecordingView view(item.data(VigilorTreeRoles::ItemIdRole).toInt());
    // With a view open, the double-click would normally hand over parameters and reload. After
    // Cancel neither may happen.
    dock->addVigilorInstance(&view);
    dock->slotTreeViewDblClick(item);
    QCOMPARE(mDialogs, 1);
    QVERIFY(view.received.isEmpty());
    QCOMPARE(view.loads, 0);
    QCOMPARE(item.data(VigilorTreeRoles::ParametersRole).toHash(), before);
    dock->slotRemoveVigilorInstance(view.getItemId());
}

void tst_VigilorNavigation::filterDialogValuesReachTheView()
{
    loadTree("<Root><TraceView name=\"T\" link=\"/t\" showDialog=\"1\"><HttpParam name=\"sort\" value=\"desc\"/></TraceView></Root>");
    // Replaces the cancelling answer from init. The filter button is pressed like a user would, so
    // the dialog's own checks run and its values are written back.
    mDialogAnswer = [](QDialog &dialog) {
        dialog.findChild<QToolButton *>(QStringLiteral("tbtnError"))->setChecked(true);
        dialog.findChild<QDateTimeEdit *>(QStringLiteral("dteFrom"))->setDateTime(QDateTime(QDate(2026, 3, 7), QTime(8, 0)));
        dialog.findChild<QPushButton *>(QStringLiteral("pbtnFilter"))->click();
        return dialog.result();
    };
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    QSignalSpy shown(dock, &VigilorNavigationWidget::sigShowInstance);
    dock->slotTreeViewDblClick(find(QStringLiteral("T")));
    QCOMPARE(shown.count(), 1);
    const QVariantHash request = shown.at(0).at(0).value<QVariantHash>();
    // The form was left on "up to now", so the request carries "now" as a real bool, whereas the
    // item had no such attribute.
    QCOMPARE(request.value(QStringLiteral("now")), QVariant(true));
    QCOMPARE(request.value(QStringLiteral("itemtype")).toInt(), 1);
    const QVariantHash http = request.value(QStringLiteral("httpparams")).toHash();
    QCOMPARE(http.value(QStringLiteral("from")).toString(), QStringLiteral("20260307_080000"));
    // The end is the clock's time at confirmation, 09:08:07, in the same text form as the start.
    QCOMPARE(http.value(QStringLiteral("to")).toString(), QStringLiteral("20260307_090807"));
    // 5 is 4 for the error button plus the 1 that acceptance always adds.
    QCOMPARE(http.value(QStringLiteral("loglevel")).toString(), QStringLiteral("5"));
    // The filter text's check box wasn't ticked, so the text is empty.
    QCOMPARE(http.value(QStringLiteral("filtertext")).toString(), QString());
    // The filter values are added to the item's own parameters; those that aren't part of the
    // filter stay.
    QCOMPARE(http.value(QStringLiteral("sort")).toString(), QStringLiteral("desc"));
}

void tst_VigilorNavigation::activeIconFollowsOpenViews()
{
    loadTree("<Root><Group name=\"G\"><TraceView name=\"T\"/></Group></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    const QModelIndex item = find(QStringLiteral("T"));
    RecordingView view(item.data(VigilorTreeRoles::ItemIdRole).toInt());
    // The role changes with addVigilorInstance and slotRemoveVigilorInstance. The item's icon
    // depends on it, so the tree shows which views are open.
    QVERIFY(!item.data(VigilorTreeRoles::InstanceOpenRole).toBool());
    dock->addVigilorInstance(&view);
    QVERIFY(item.data(VigilorTreeRoles::InstanceOpenRole).toBool());
    QCOMPARE(dock->openInstance(view.getItemId()), &view);
    dock->slotRemoveVigilorInstance(view.getItemId());
    QVERIFY(!item.data(VigilorTreeRoles::InstanceOpenRole).toBool());
    // The next double-click asks for a new window again.
    QSignalSpy shown(dock, &VigilorNavigationWidget::sigShowInstance);
    // With the view gone, the id must no longer lead to it; otherwise the dock would reload a
    // closed view instead of sending a request.
    dock->slotTreeViewDblClick(item);
    QCOMPARE(shown.count(), 1);
}

void tst_VigilorNavigation::closeAllOnSnapshot()
{
    loadTree("<Root><StandardView name=\"S\"/><TraceView name=\"T\"/></Root>");
    VigilorNavigationWidget *dock = VigilorNavigationWidget::getInstance();
    RecordingView first(find(QStringLiteral("S")).data(VigilorTreeRoles::ItemIdRole).toInt());
    RecordingView second(find(QStringLiteral("T")).data(VigilorTreeRoles::ItemIdRole).toInt());
    dock->addVigilorInstance(&first);
    dock->addVigilorInstance(&second);
    QSignalSpy finished(mEmpty.get(), &ZAVInstanceInterface::changedState);
    // Each view removes itself from the dock's table while it is being closed. The dock therefore
    // has to go through a copy of the table; walking the table itself would skip views or use an
    // invalid iterator.
    dock->slotRemoveAllInstances();
    // Closed exactly once each: neither passed over nor asked a second time.
    QCOMPARE(first.closed, 1);
    QCOMPARE(second.closed, 1);
    QVERIFY(dock->openItemIds().isEmpty());
    // The window reports its change of state once for the whole run, not once per view.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!find(QStringLiteral("S")).data(VigilorTreeRoles::InstanceOpenRole).toBool());
}

// RecordingView and the test class both declare Q_OBJECT in this .cpp, so the moc output has to be
// included after them.
QTEST_MAIN(tst_VigilorNavigation)
#include "tst_vigilornavigation.moc"
