// The status bar of display windows: the standard labels of createLabels for window displays and
// others, their auto-hide, and a "StatusBar" element whose widgets become permanent widgets.

#include "widgettestsupport.h"

#include "zavlabel.h"
#include "zavpanel.h"
#include "zavstatusbar.h"

#include <QHelpEvent>
#include <QLayout>
#include <QMainWindow>
#include <QToolTip>
#include <QTest>

#include <algorithm>
#include <climits>
#include "testsupport.h"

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
    void labelsGiveWayInANarrowWindow_data();
    void labelsGiveWayInANarrowWindow();
    void longestLabelGivesWayFirst_data();
    void longestLabelGivesWayFirst();
    void preferredWidthStaysThatOfTheLabelsWhole_data();
    void preferredWidthStaysThatOfTheLabelsWhole();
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
    QVERIFY(QTest::qWaitForWindowExposed(bar.get(), ZavTest::hangBoundMs()));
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
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    window.layout()->activate();
    const int width = qMax(window.minimumSizeHint().width(), window.sizeHint().width()) + 120;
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

// The labels never make the window wider than a small screen, whatever they hold: in a window
// narrower than they need, they give way, shortened, with their whole text in the tool tip (also
// the one the user asks for with the mouse); where it has room, they stand whole, without one.
void TestZAVStatusBar::labelsGiveWayInANarrowWindow_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("width");
    const QString demo = QStringLiteral("100|Demo warehouse");
    const QString longName = QStringLiteral("100|") + QString(20, QLatin1Char('W')) +
                             QStringLiteral(" Demo warehouse of the northern distribution centre, halls 7 to 12");
    QTest::newRow("demo header, 780 px") << demo << 780;
    QTest::newRow("demo header, 1000 px") << demo << 1000;
    QTest::newRow("demo header, room for the labels") << demo << 0;
    QTest::newRow("long company name, 780 px") << longName << 780;
    QTest::newRow("long company name, 1024 px") << longName << 1024;
    QTest::newRow("long company name, room for the labels") << longName << 0;
}

void TestZAVStatusBar::labelsGiveWayInANarrowWindow()
{
    QFETCH(QString, company);
    QFETCH(int, width);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    ZAVStatusBar *bar = ZAVStatusBar::createLabels(false, QStringLiteral("WMS0102030"));
    window.setStatusBar(bar);
    // An indicator right of the labels, as the session adds them.
    auto *indicator = new ZAVLabel(bar);
    indicator->setObjectName(QStringLiteral("SCCPixmap"));
    indicator->setMinimumWidth(32);
    bar->addPermanentWidget(indicator);
    const QList<QPair<QString, QString>> texts{{"HoldingLabel", "01|Demo holding"},
                                                {"CompanyLabel", company},
                                                {"UserNameLabel", "DEMO"},
                                                {"LanguageLabel", "ENU"},
                                                {"DisplayLabel", "LGDSP975|MAINMENU"},
                                                {"HostNameLabel", "DEMOHOST"},
                                                {"DateTimeLabel", "2026-12-13|08:00"}};
    for (const auto &text : texts)
        bar->findChild<ZAVLabel *>(text.first)->setText(text.second);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    window.layout()->activate();
    QVERIFY2(bar->minimumSizeHint().width() <= 780 && window.minimumSizeHint().width() <= 780,
             qPrintable(QStringLiteral("least widths: bar %1 px, window %2 px")
                            .arg(bar->minimumSizeHint().width()).arg(window.minimumSizeHint().width())));
    const int wanted = width > 0 ? width : window.sizeHint().width();
    window.resize(wanted, 400);
    window.layout()->activate();
    bar->layout()->activate();
    QCOMPARE(window.width(), wanted);
    const bool room = width == 0;
    QCOMPARE(bar->width() >= bar->sizeHint().width(), room);

    const QRect barRect = bar->rect();
    QVERIFY(indicator->isVisible() && barRect.contains(indicator->geometry()));
    QVERIFY(indicator->width() >= 32);
    int shortened = 0;
    for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label == indicator)
            continue;
        const QString name = label->objectName();
        QVERIFY2(label->isVisible() && barRect.contains(label->geometry()), qPrintable(name));
        // The text stays whole for the session, the search and the copy.
        QVERIFY(!label->text().contains(QChar(0x2026)));
        QVERIFY2(label->width() > 0, qPrintable(name));
        const bool whole = label->width() >= label->sizeHint().width();
        if (whole) {
            QVERIFY2(label->toolTip().isEmpty(), qPrintable(name + ": " + label->toolTip()));
            continue;
        }
        ++shortened;
        QVERIFY2(!room, qPrintable(name));
        QCOMPARE(label->toolTip(), label->text());
        // The tool tip the user asks for with the mouse.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), label->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(label, &help);
        ZAV_TRY_COMPARE(QToolTip::text(), label->text());
        QToolTip::hideText();
    }
    QCOMPARE(shortened > 0, !room);
    // Shortened labels show their beginning, ended by an ellipsis; whole ones their text. The
    // company label, bold, is drawn as a plain label of its width and font would draw it.
    auto *label = bar->findChild<ZAVLabel *>(QStringLiteral("CompanyLabel"));
    const bool whole = label->width() >= label->sizeHint().width();
    QLabel plain;
    plain.setFont(label->font());
    plain.setAlignment(label->alignment());
    plain.setTextFormat(Qt::PlainText);
    plain.setText(whole ? label->text()
                        : label->fontMetrics().elidedText(label->text(), Qt::ElideRight, label->contentsRect().width()));
    plain.setFixedSize(label->size());
    plain.setPalette(label->palette());
    plain.setAutoFillBackground(false);
    QCOMPARE(label->grab().toImage().convertToFormat(QImage::Format_RGB32),
             plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    if (!whole)
        QVERIFY(plain.text().endsWith(QChar(0x2026)));
}

// In a bar too narrow for its labels whole, the longest gives way first: the labels are cut to
// one width, as wide as the bar allows, so that the short ones (user, language, session, host)
// stay whole while there is room for them; every label keeps its least width.
void TestZAVStatusBar::longestLabelGivesWayFirst_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("whole");
    const QString longName = QStringLiteral("100|Demo warehouse of the northern distribution centre, halls 7 to 12, "
                                            "cold store and hazardous goods");
    const QStringList shortest{"UserNameLabel", "LanguageLabel"};
    QTest::newRow("long company name, 780 px") << longName << 780 << shortest;
    QTest::newRow("long company name, 1024 px")
        << longName << 1024 << (shortest + QStringList{"SessionLabel", "HostNameLabel"});
    QTest::newRow("long company name, 600 px") << longName << 600 << QStringList{"LanguageLabel"};
    QTest::newRow("demo header, 700 px") << QStringLiteral("100|Demo warehouse") << 700 << shortest;
}

void TestZAVStatusBar::longestLabelGivesWayFirst()
{
    QFETCH(QString, company);
    QFETCH(int, width);
    QFETCH(QStringList, whole);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    ZAVStatusBar *bar = ZAVStatusBar::createLabels(false, QStringLiteral("WMS0102030"));
    window.setStatusBar(bar);
    auto *indicator = new ZAVLabel(bar);
    indicator->setObjectName(QStringLiteral("SCCPixmap"));
    indicator->setMinimumWidth(32);
    bar->addPermanentWidget(indicator);
    const QList<QPair<QString, QString>> texts{{"HoldingLabel", "01|Demo holding"},
                                                {"CompanyLabel", company},
                                                {"UserNameLabel", "DEMO"},
                                                {"LanguageLabel", "ENU"},
                                                {"DisplayLabel", "LGDSP975|MAINMENU"},
                                                {"HostNameLabel", "DEMOHOST"},
                                                {"DateTimeLabel", "2026-12-13|08:00"}};
    for (const auto &text : texts)
        bar->findChild<ZAVLabel *>(text.first)->setText(text.second);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    window.resize(width, 400);
    for (int round = 0; round < 4; ++round) {
        window.layout()->activate();
        bar->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    QCOMPARE(window.width(), width);
    QVERIFY2(bar->width() < bar->sizeHint().width(), "the bar has room for its labels whole");

    QList<ZAVLabel *> labels;
    for (ZAVLabel *label : bar->findChildren<ZAVLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (label != indicator)
            labels << label;
    }
    auto say = [&labels]() {
        QStringList said;
        for (ZAVLabel *label : qAsConst(labels))
            said << QStringLiteral("%1 %2/%3 px").arg(label->objectName()).arg(label->width()).arg(label->sizeHint().width());
        return said.join(QStringLiteral(", "));
    };
    auto isWhole = [](const ZAVLabel *label) { return label->width() >= label->sizeHint().width(); };
    for (const QString &name : whole)
        QVERIFY2(isWhole(bar->findChild<ZAVLabel *>(name)), qPrintable(name + QStringLiteral(" shortened: ") + say()));
    QVERIFY2(!isWhole(bar->findChild<ZAVLabel *>(QStringLiteral("CompanyLabel"))), qPrintable(say()));
    // No whole label is wider than a shortened one; the shortened ones above their least width
    // are cut to one width.
    int narrowestCut = INT_MAX;
    int widestCut = 0;
    for (ZAVLabel *label : qAsConst(labels)) {
        if (!isWhole(label) && label->width() > label->minimumSizeHint().width()) {
            narrowestCut = std::min(narrowestCut, label->width());
            widestCut = std::max(widestCut, label->width());
        }
    }
    QVERIFY2(widestCut - narrowestCut <= 1 || narrowestCut == INT_MAX, qPrintable(say()));
    for (ZAVLabel *label : qAsConst(labels)) {
        QVERIFY2(label->isVisible() && label->width() >= label->minimumSizeHint().width(), qPrintable(say()));
        if (isWhole(label) && narrowestCut != INT_MAX)
            QVERIFY2(label->width() <= narrowestCut, qPrintable(label->objectName() + QStringLiteral(": ") + say()));
    }
    // The labels take the room the bar has: the indicator stands at the bar's right end.
    QVERIFY2(indicator->width() >= 32 && indicator->geometry().right() >= bar->width() - 30,
             qPrintable(QStringLiteral("the indicator at %1 in a bar of %2 px").arg(indicator->x()).arg(bar->width())));

    // The bar's preferred width stays that of its labels whole.
    int wholeWidths = 0;
    for (ZAVLabel *label : qAsConst(labels))
        wholeWidths += label->sizeHint().width();
    QVERIFY2(bar->sizeHint().width() >= wholeWidths, qPrintable(say()));

    // Made wide enough again, every label stands whole.
    window.resize(bar->sizeHint().width() + 50, 400);
    for (int round = 0; round < 4; ++round) {
        window.layout()->activate();
        bar->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    for (ZAVLabel *label : qAsConst(labels))
        QVERIFY2(isWhole(label), qPrintable(QStringLiteral("in a bar of %1 px: ").arg(bar->width()) + say()));
}

// The bar's preferred width is that of its labels whole at any moment, also right after a resize
// made them give way or stand whole again (a window reads it then to widen itself for them), and
// a bar given that width shows every label whole.
void TestZAVStatusBar::preferredWidthStaysThatOfTheLabelsWhole_data()
{
    QTest::addColumn<QList<int>>("widths"); // the window's widths one after another; 0: as the bar asks
    QTest::newRow("narrowed") << QList<int>{600};
    QTest::newRow("narrowed, then as wide as the bar asks") << QList<int>{600, 0};
    QTest::newRow("narrowed twice, then as wide as the bar asks") << QList<int>{780, 600, 0};
    QTest::newRow("narrowed, widened, narrowed again") << QList<int>{600, 0, 700};
}

void TestZAVStatusBar::preferredWidthStaysThatOfTheLabelsWhole()
{
    QFETCH(QList<int>, widths);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    ZAVStatusBar *bar = ZAVStatusBar::createLabels(false, QStringLiteral("WMS0102030"));
    window.setStatusBar(bar);
    const QList<QPair<QString, QString>> texts{{"HoldingLabel", "001|Demo holding"},
                                                {"CompanyLabel", "010|Demo warehouse of the northern centre"},
                                                {"UserNameLabel", "DEMO"},
                                                {"LanguageLabel", "ENU"},
                                                {"DisplayLabel", "LGDSP975|MAINMENU"},
                                                {"HostNameLabel", "DEMOHOST"},
                                                {"DateTimeLabel", "2026-12-13|08:00"}};
    for (const auto &text : texts)
        bar->findChild<ZAVLabel *>(text.first)->setText(text.second);
    const QList<ZAVLabel *> labels = bar->findChildren<ZAVLabel *>(QString(), Qt::FindDirectChildrenOnly);
    int wholeWidths = 0;
    for (ZAVLabel *label : labels)
        wholeWidths += label->sizeHint().width();
    window.resize(wholeWidths + 300, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, ZavTest::hangBoundMs()));
    auto settle = [&window]() {
        for (int round = 0; round < 4; ++round) {
            window.layout()->activate();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    };
    settle();
    const int wanted = bar->sizeHint().width();
    QVERIFY2(wanted >= wholeWidths, qPrintable(QString::number(wanted)));
    auto say = [bar, &labels]() {
        QStringList said;
        for (ZAVLabel *label : labels)
            said << QStringLiteral("%1 %2/%3 px").arg(label->objectName()).arg(label->width()).arg(label->sizeHint().width());
        return QStringLiteral("a bar of %1 px asking for %2 px: ").arg(bar->width()).arg(bar->sizeHint().width())
               + said.join(QStringLiteral(", "));
    };
    for (int width : qAsConst(widths)) {
        const int given = width > 0 ? width : wanted + window.width() - bar->width();
        window.resize(given, 400);
        QCOMPARE(window.width(), given);
        // At once, before the bar's layout was asked to run again,
        QVERIFY2(bar->sizeHint().width() == wanted, qPrintable(QStringLiteral("at once: ") + say()));
        // and once it ran.
        settle();
        QVERIFY2(bar->sizeHint().width() == wanted, qPrintable(QStringLiteral("after its layout ran: ") + say()));
        for (ZAVLabel *label : labels) {
            if (width > 0)
                QVERIFY2(label->width() >= label->minimumSizeHint().width(), qPrintable(say()));
            else
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(say()));
        }
    }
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
