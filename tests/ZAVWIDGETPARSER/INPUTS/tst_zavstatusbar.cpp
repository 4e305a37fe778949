// The status bar of display windows: the standard labels of createLabels for window displays and
// others, their auto-hide, and a "StatusBar" element whose widgets become permanent widgets.

#include "widgettestsupport.h"

#include "zavlabel.h"
#include "zavpanel.h"
#include "zavstatusbar.h"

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
