// The status bar of display windows: the standard labels of createLabels for window displays and
// others, their auto-hide, and a "StatusBar" element whose widgets become permanent widgets.

#include "widgettestsupport.h"

#include "zavlabel.h"
#include "zavpanel.h"
#include "zavstatusbar.h"

#include <QMainWindow>
#include <QTest>

#include <algorithm>

using namespace WidgetTest;

namespace {

QStringList labelNames(const ZAVStatusBar *bar)
{
    QStringList names;
    const QList<ZAVLabel *> labels = bar->findChildren<ZAVLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (const ZAVLabel *label : labels)
        names << label->objectName();
    return names;
}

// The permanent widgets in the order the bar's layout shows them.
QStringList shownOrder(ZAVStatusBar *bar)
{
    bar->resize(1600, 30);
    bar->show();
    QList<QWidget *> widgets = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                 [](QWidget *w) { return w->objectName().isEmpty() || w->isHidden(); }),
                  widgets.end());
    std::stable_sort(widgets.begin(), widgets.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    QStringList names;
    for (QWidget *widget : qAsConst(widgets))
        names << widget->objectName();
    return names;
}

} // namespace

class TestZAVStatusBar : public QObject
{
    Q_OBJECT

private slots:
    void createLabels_data();
    void createLabels();
    void labelsHideWhileEmpty();
    void messageReadsWhole_data();
    void messageReadsWhole();
    void statusBarElementWithAPanel();
    void emptyStatusBarElement();
};

void TestZAVStatusBar::createLabels_data()
{
    QTest::addColumn<bool>("isWindow");
    QTest::addColumn<QStringList>("names");
    const QStringList six{"HoldingLabel", "CompanyLabel", "UserNameLabel", "LanguageLabel", "SessionLabel",
                          "DisplayLabel"};
    QTest::newRow("window display: six labels") << true << six;
    QTest::newRow("other displays: eight labels") << false << (six + QStringList{"HostNameLabel", "DateTimeLabel"});
}

void TestZAVStatusBar::createLabels()
{
    QFETCH(bool, isWindow);
    QFETCH(QStringList, names);
    QWidget window;
    ZAVStatusBar *bar = ZAVStatusBar::createLabels(isWindow, QStringLiteral("S0042"), &window);
    QCOMPARE(bar->parentWidget(), &window);
    QCOMPARE(bar->objectName(), QStringLiteral("statusBar"));
    QCOMPARE(labelNames(bar), names);
    for (const QString &name : names) {
        auto *label = bar->findChild<ZAVLabel *>(name);
        QVERIFY(label->isAutoHide());
        QCOMPARE(label->alignment(), Qt::AlignHCenter | Qt::AlignVCenter);
        const bool bold = name == QLatin1String("HoldingLabel") || name == QLatin1String("CompanyLabel");
        QCOMPARE(label->font().weight(), bold ? 75 : bar->font().weight());
        QCOMPARE(label->text(), name == QLatin1String("SessionLabel") ? QStringLiteral("S0042") : QString());
        // Filled labels show, so the shown order is the insertion order.
        label->setText(name);
    }
    QCOMPARE(shownOrder(bar), names);

    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(bar->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

void TestZAVStatusBar::labelsHideWhileEmpty()
{
    std::unique_ptr<ZAVStatusBar> bar(ZAVStatusBar::createLabels(false, QString()));
    bar->show();
    QVERIFY(QTest::qWaitForWindowExposed(bar.get()));
    auto *session = bar->findChild<ZAVLabel *>(QStringLiteral("SessionLabel"));
    QVERIFY(session->isHidden());
    auto *holding = bar->findChild<ZAVLabel *>(QStringLiteral("HoldingLabel"));
    QVERIFY(holding->isHidden());
    holding->setText(QStringLiteral("10|North"));
    QVERIFY(holding->isVisible());
    holding->setText(QString());
    QVERIFY(holding->isHidden());
    session->setText(QStringLiteral("S1"));
    QVERIFY(session->isVisible());
}

// A message (a menu entry's or a button's status tip) reads whole in a window just wider than
// its labels: where the bar has no room for it beside the standard labels, they give theirs, from
// the first on, while it shows, and come back when it goes. The window keeps its width.
void TestZAVStatusBar::messageReadsWhole_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("a menu entry's status tip") << QStringLiteral("9  Work with the stock list of the warehouse");
    QTest::newRow("a button's status tip") << QStringLiteral("Send a break message to another user");
    QTest::newRow("a short one, with room beside the labels") << QStringLiteral("F3");
}

void TestZAVStatusBar::messageReadsWhole()
{
    QFETCH(QString, message);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    ZAVStatusBar *bar = ZAVStatusBar::createLabels(false, QStringLiteral("WMS0102030"));
    window.setStatusBar(bar);
    // The session's log display: a normal widget of the bar, hidden while a message shows.
    auto *log = new QWidget;
    log->setObjectName(QStringLiteral("LogDisplay"));
    log->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    log->setMinimumWidth(30);
    bar->insertWidget(0, log, 10);
    const QList<QPair<QString, QString>> texts{{"HoldingLabel", "001|Demo holding"},
                                                {"CompanyLabel", "010|Demo warehouse"},
                                                {"UserNameLabel", "DEMO"},
                                                {"LanguageLabel", "ENU"},
                                                {"DisplayLabel", "LGDSP100|MAIN"},
                                                {"HostNameLabel", "DEMOHOST"},
                                                {"DateTimeLabel", "16.12.2026|20:15:00"}};
    for (const auto &text : texts)
        bar->findChild<ZAVLabel *>(text.first)->setText(text.second);
    // A window a little wider than its labels need (as the session's first window of 853 pixels
    // with its labels on the picture run's screen).
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.layout()->activate();
    const int width = window.minimumSizeHint().width() + 120;
    window.resize(width, 533);
    window.layout()->activate();
    QCOMPARE(window.width(), width);
    QList<ZAVLabel *> shown;
    for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->isVisible())
            shown << label;
    QCOMPARE(shown.size(), texts.size() + 1);

    // The message takes the bar up to the first widget it still shows.
    auto room = [bar]() {
        bar->layout()->activate();
        int right = bar->width();
        for (QWidget *widget : bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (widget->isVisible())
                right = qMin(right, widget->x());
        return right;
    };
    const bool short_ = message.size() < 5;
    bar->showMessage(message);
    QVERIFY(log->isHidden());
    const int needed = bar->fontMetrics().horizontalAdvance(message) + 8;
    QVERIFY2(room() >= needed, qPrintable(QStringLiteral("%1 px for \"%2\", which needs %3").arg(room()).arg(message).arg(needed)));
    int aside = 0;
    for (ZAVLabel *label : qAsConst(shown))
        aside += label->isHidden() ? 1 : 0;
    if (short_)
        QCOMPARE(aside, 0);
    else
        QVERIFY(aside > 0 && aside < shown.size());
    window.layout()->activate();
    QCOMPARE(window.width(), width);

    bar->clearMessage();
    for (ZAVLabel *label : qAsConst(shown))
        QVERIFY2(label->isVisible(), qPrintable(label->objectName()));
    QVERIFY(log->isVisible());
}

void TestZAVStatusBar::statusBarElementWithAPanel()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><StatusBar><Panel Name="PANEL" layout="h">)"
                                        R"(<Label Name="L1" T="first"/><Label Name="L2"/></Panel></StatusBar>)"
                                        R"(</SubDisplay>)")));
    auto *bar = screen.root->findChild<ZAVStatusBar *>();
    QVERIFY(bar);
    QCOMPARE(bar->objectName(), QStringLiteral("statusBar"));
    QCOMPARE(bar->getNodeName(), QStringLiteral("StatusBar"));
    auto *panel = screen.find<ZAVPanel>(QStringLiteral("PANEL"));
    auto *first = screen.find<ZAVLabel>(QStringLiteral("L1"));
    auto *second = screen.find<ZAVLabel>(QStringLiteral("L2"));
    QVERIFY(panel && first && second);
    // Every widget below the bar became a permanent widget and with it a direct child.
    QCOMPARE(panel->parentWidget(), bar);
    QCOMPARE(first->parentWidget(), bar);
    QCOMPARE(second->parentWidget(), bar);
    QVERIFY(first->isAutoHide());
    QVERIFY(second->isAutoHide());
    QVERIFY(second->isHidden());
    QCOMPARE(shownOrder(bar), (QStringList{"PANEL", "L1"}));
}

void TestZAVStatusBar::emptyStatusBarElement()
{
    Screen screen;
    QVERIFY(screen.parse(QStringLiteral(R"(<SubDisplay><StatusBar Name="SB"/></SubDisplay>)")));
    auto *bar = screen.find<ZAVStatusBar>(QStringLiteral("SB"));
    QVERIFY(bar);
    QVERIFY(bar->findChildren<ZAVLabel *>().isEmpty());
    QDomDocument doc;
    QDomElement node = doc.createElement(QStringLiteral("DataIn"));
    QStringList errors;
    QVERIFY(bar->appendObjectData(node, true, errors, nullptr, QString(), nullptr));
    QVERIFY(!node.hasChildNodes());
}

QTEST_MAIN(TestZAVStatusBar)
#include "tst_zavstatusbar.moc"
