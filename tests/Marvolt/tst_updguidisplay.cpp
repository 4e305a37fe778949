// The update display: rows grouped by profile, disabled rows, each state's text and bar, the
// version choices with met and unmet requirements, OK and Cancel, the wheel filter and the mark.

#include "pluginwidget.h"
#include "startcentretestsupport.h"
#include "updguidisplay.h"
#include "updorder.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QWheelEvent>
#include <QtTest>

#include <memory>
#include <QLayout>
#include "testsupport.h"

using StartCentreTest::Installation;

namespace {

std::unique_ptr<UPDOrder> makeOrder(const QString &profileId, const QString &name = QStringLiteral("Picking"))
{
    auto order = std::make_unique<UPDOrder>(QStringLiteral("PLUGIN"), QStringLiteral("01.06.10.24"), name,
                                            QStringLiteral("/opt/p"));
    // The display groups rows by this id, so it has to be one of the two profiles registered in
    // init().
    order->properties.insert(QStringLiteral("ProfileId"), profileId);
    return order;
}

QComboBox *box(PluginWidget *row)
{
    return row->ui()->cmbAvailableVersions;
}

// Reads the item data in list order, so a comparison checks both which choices exist and how they
// are sorted. The tests expect 0 for keeping the installed version, 1 for an update, 2 for a
// downgrade and 3 for an offer whose requirement is unmet. An item without data would also read as
// 0.
QList<int> choices(PluginWidget *row)
{
    QList<int> out;
    for (int i = 0; i < box(row)->count(); ++i)
        out << box(row)->itemData(i).toInt();
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and again around every data row, so
// no row sees the widgets or order states of the one before. A slot ending in _data fills the
// table for the test of the same name, and its column names must match the QFETCH names there.
class tst_UPDGuiDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startContentIsBusy();
    void groupsFollowTheListAndDisabledRowsStayOut();
    void emptyListGivesOnlyTheStretch();
    void stateTextAndBar_data();
    void stateTextAndBar();
    void updateOfferMetAndUnmet_data();
    void updateOfferMetAndUnmet();
    void downgradeOfferMetAndUnmet();
    void secondOfferReplacesTheFirst();
    void okAndCancelFreezeChoices();
    void wheelOnlyWithFocus();
    void highlightOnlyForRunningOrders();

private:
    std::unique_ptr<Installation> mInstallation;
    // Parent handed to the display for the widgets it creates; deleting it deletes the children
    // still in it.
    std::unique_ptr<QWidget> mParent;
};

void tst_UPDGuiDisplay::init()
{
    mInstallation = std::make_unique<Installation>();
    // Host and port are distinct for the two profiles because the group labels are recognised by
    // them, as in "(hosta:4711)".
    auto *a = new Profile(QStringLiteral("AV01"), nullptr);
    a->setServerHost(QStringLiteral("hosta"));
    a->setServerPort(QStringLiteral("4711"));
    auto *b = new Profile(QStringLiteral("BV01"), nullptr);
    b->setServerHost(QStringLiteral("hostb"));
    b->setServerPort(QStringLiteral("4712"));
    Profile::addProfile(a);
    Profile::addProfile(b);
    // Being the default is what later puts "true" into the defaultprofile property of this
    // profile's labels.
    Profile::setDefaultProfile(a);
    mParent = std::make_unique<QWidget>();
}

void tst_UPDGuiDisplay::cleanup()
{
    // The widgets go before the installation they were created under, so none of them outlives it.
    mParent.reset();
    mInstallation.reset();
}

void tst_UPDGuiDisplay::startContentIsBusy()
{
    UPDGuiDisplay display;
    QWidget *start = display.createStartWidget(mParent.get());
    QCOMPARE(start->parent(), mParent.get());
    QCOMPARE(start->objectName(), QStringLiteral("UpdStartContentWidget"));
    auto *bar = start->findChild<QProgressBar *>();
    QVERIFY(bar);
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // percentage.
    QCOMPARE(bar->maximum(), 0);
    // This is the same text id that state 1 shows, so the start content reads like a running
    // check.
    QCOMPARE(start->findChild<QLabel *>()->text(), QStringLiteral("KRT2074"));
}

void tst_UPDGuiDisplay::groupsFollowTheListAndDisabledRowsStayOut()
{
    auto a1 = makeOrder(QStringLiteral("AV01"), QStringLiteral("#TR#PGM2900"));
    auto a2 = makeOrder(QStringLiteral("AV01"));
    auto b1 = makeOrder(QStringLiteral("BV01"));
    auto a3 = makeOrder(QStringLiteral("AV01"));
    // This property alone keeps the order out of the run; the Text property then supplies the
    // reason shown in its row.
    b1->properties.insert(QStringLiteral("UpdateDisabled"), true);
    b1->properties.insert(QStringLiteral("Text"), QStringLiteral("requests no updates"));
    // b1 stands between orders of the other profile, which forces a1 and a2 into one group and a3
    // into another.
    QList<UPDOrder *> orders{a1.get(), a2.get(), b1.get(), a3.get()};

    UPDGuiDisplay display;
    // The list is passed by reference and shortened: the disabled order is taken out, so the
    // caller afterwards holds just the orders that can run.
    QWidget *content = display.createUpdateWidget(orders, mParent.get());
    QCOMPARE(content->objectName(), QStringLiteral("UpdContentWidget"));
    QCOMPARE(orders, (QList<UPDOrder *>{a1.get(), a2.get(), a3.get()}));

    // Direct children only, so nested widgets are not counted. The checks below index the groups
    // and rely on them coming back in creation order.
    const QList<QWidget *> groups = content->findChildren<QWidget *>(QStringLiteral("UpdProfileWidget"),
                                                                    Qt::FindDirectChildrenOnly);
    QCOMPARE(groups.size(), 3); // the default profile's orders are split by the other profile's
    QStringList labels;
    QList<int> rowsPerGroup;
    for (QWidget *group : groups) {
        auto *label = group->findChild<QLabel *>(QStringLiteral("UpdProfileLabel"), Qt::FindDirectChildrenOnly);
        QVERIFY(label);
        // Takes the part after the last space, "(hosta:4711)", and appends the property as text,
        // giving "(hosta:4711)true". A property that was not set turns into an empty string, which
        // is why the other profile yields plain "(hostb:4712)".
        labels << label->text().section(QLatin1Char(' '), -1) + label->property("defaultprofile").toString();
        rowsPerGroup << group->findChildren<PluginWidget *>(QString(), Qt::FindDirectChildrenOnly).size();
    }
    QCOMPARE(labels, QStringList({"(hosta:4711)true", "(hostb:4712)", "(hosta:4711)true"}));
    // The groups hold a1 with a2, then b1, then a3. The disabled order still counts as a row
    // although it has left the list.
    QCOMPARE(rowsPerGroup, QList<int>({2, 1, 1}));

    QCOMPARE(a1->name, QStringLiteral("PGM2900")); // marker removed, id translated, kept in the order
    PluginWidget *first = display.rowOf(a1.get());
    QCOMPARE(first->ui()->lbPluginName->text(), QStringLiteral("PGM2900"));
    QCOMPARE(first->ui()->lbCurrentVersion->text(), QStringLiteral("1.6.10.24"));
    QVERIFY(first->isEnabled());
    // isHidden() asks whether the widget itself was hidden. isVisible() would be false for every
    // row here, because mParent is not shown.
    QVERIFY(first->ui()->probarUpdateState->isHidden());

    // The disabled row exists as a widget but is not registered for its order, so it has to be
    // found through its group.
    QVERIFY(!display.rowOf(b1.get()));
    PluginWidget *disabled = groups.at(1)->findChild<PluginWidget *>();
    QVERIFY(!disabled->isEnabled());
    QCOMPARE(disabled->ui()->lbStatusText->text(), QStringLiteral("requests no updates"));
    // State 2 would bring up an update offer in a normal row, so an unchanged text proves that the
    // call did nothing.
    b1->state = 2;
    display.showOrderState(b1.get()); // no row: ignored
    display.showOrderState(nullptr);
    QCOMPARE(disabled->ui()->lbStatusText->text(), QStringLiteral("requests no updates"));
    // One entry for each order left in the list, none for b1.
    QCOMPARE(display.getSelection().size(), 3);
}

void tst_UPDGuiDisplay::emptyListGivesOnlyTheStretch()
{
    QList<UPDOrder *> orders;
    UPDGuiDisplay display;
    QWidget *content = display.createUpdateWidget(orders, mParent.get());
    QVERIFY(orders.isEmpty());
    QCOMPARE(content->layout()->count(), 1);
    // spacerItem() returns null for a widget or a nested layout, so this tells the stretch from an
    // empty group.
    QVERIFY(content->layout()->itemAt(0)->spacerItem());
}

void tst_UPDGuiDisplay::stateTextAndBar_data()
{
    QTest::addColumn<int>("before"); // a state shown first (0: none)
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");

    // A fresh bar: maximum 100, value 0.
    QTest::newRow("1 check running") << 0 << 1 << "KRT2074" << 0 << 0;
    // Running checks turn the bar busy, with maximum 0, for updates and downgrades alike.
    QTest::newRow("14 downgrade check") << 0 << 14 << "PGM3437" << 0 << 0;
    // Maximum and value come from progressTotal 40 and progressCurrent 10, which the test sets on
    // the order.
    QTest::newRow("3 downloading") << 0 << 3 << "KRT2076" << 40 << 10;
    QTest::newRow("4 install step") << 0 << 4 << "KRT2077" << 100 << 0;
    QTest::newRow("5 install step") << 0 << 5 << "KRT2078" << 100 << 0;
    QTest::newRow("6") << 0 << 6 << "KRT2079" << 100 << 0;
    // State 3 first leaves the bar at 10 of 40; success then fills it to its own maximum, 40 of
    // 40.
    QTest::newRow("7 updated") << 3 << 7 << "KRT2080" << 40 << 40;
    QTest::newRow("12 downgraded") << 3 << 12 << "PGM3440" << 40 << 40;
    // State 1 leaves the bar busy with maximum 0. The end of the check must set maximum 1 with
    // value 0, or the bar would go on moving.
    QTest::newRow("8 no update") << 1 << 8 << "KRT2081" << 1 << 0;
    QTest::newRow("13 no downgrade") << 14 << 13 << "PGM3439" << 1 << 0;
    QTest::newRow("10 stopped") << 1 << 10 << "KRT2082" << 1 << 0;
    QTest::newRow("9 failed after busy") << 1 << 9 << "KRT2083\nKRT2085: no space" << 1 << 0;
    // A failure during a download leaves the bar where it stopped, at 10 of 40; only a busy bar,
    // as in the row above, is reset to 1.
    QTest::newRow("9 failed keeps maximum") << 3 << 9 << "KRT2083\nKRT2085: no space" << 40 << 10;
    // An unknown state gives an empty text and leaves the fresh bar alone.
    QTest::newRow("unknown") << 0 << 42 << "" << 100 << 0;
}

void tst_UPDGuiDisplay::stateTextAndBar()
{
    QFETCH(int, before);
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(int, value);

    auto order = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{order.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    order->progressTotal = 40;
    order->progressCurrent = 10;
    // Set for every row of the table, yet expected in the text of state 9 only, so the other
    // states must not show it.
    order->statusText = QStringLiteral("no space");
    // With 0 nothing is shown beforehand and the bar is still as createUpdateWidget() left it.
    if (before) {
        order->state = before;
        display.showOrderState(order.get());
    }
    order->state = state;
    display.showOrderState(order.get());
    PluginWidget *row = display.rowOf(order.get());
    QCOMPARE(row->ui()->lbStatusText->text(), text);
    QCOMPARE(row->ui()->probarUpdateState->maximum(), maximum);
    QCOMPARE(row->ui()->probarUpdateState->value(), value);
    QVERIFY(box(row)->isHidden()); // only offers show the version box
}

void tst_UPDGuiDisplay::updateOfferMetAndUnmet_data()
{
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("required"); // "Marvolt" requirement
    QTest::addColumn<QList<int>>("items");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("redStatus");

    QTest::newRow("met") << false << "01.06.x.x" << QList<int>{0, 1} << 1 << "KRT2075" << false;
    // A mandatory update that can be installed has no keep entry, and its status is marked through
    // a property.
    QTest::newRow("met mandatory") << true << "1.6.10.24" << QList<int>{1} << 1 << "KRT2075 (PGM3441)" << true;
    QTest::newRow("unmet") << false << "1.7.x.x" << QList<int>{0, 3} << 3 << "PGM3450" << false;
    // When the requirement is unmet, the keep entry returns even for a mandatory update and the
    // mark stays off.
    QTest::newRow("unmet mandatory can be kept") << true << "2" << QList<int>{0, 3} << 3 << "PGM3450" << false;
}

void tst_UPDGuiDisplay::updateOfferMetAndUnmet()
{
    QFETCH(bool, mandatory);
    QFETCH(QString, required);
    QFETCH(QList<int>, items);
    QFETCH(int, current);
    QFETCH(QString, status);
    QFETCH(bool, redStatus);

    auto order = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{order.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    order->state = 2;
    order->newVersion = QStringLiteral("1.6.11.0");
    order->force = mandatory;
    order->requirements.insert(QStringLiteral("Marvolt"), required);
    display.showOrderState(order.get());

    PluginWidget *row = display.rowOf(order.get());
    QVERIFY(!box(row)->isHidden());
    QVERIFY(!row->ui()->probarUpdateState->isHidden());
    QCOMPARE(row->ui()->probarUpdateState->maximum(), 1);
    QCOMPARE(choices(row), items);
    QString text;
    QCOMPARE(row->getSelectedVersion(text), current);
    QCOMPARE(text, QStringLiteral("1.6.11.0"));
    QCOMPARE(row->ui()->lbStatusText->text(), status);
    QCOMPARE(row->ui()->lbStatusText->property("mandatoryupdate").toBool(), redStatus);
}

void tst_UPDGuiDisplay::downgradeOfferMetAndUnmet()
{
    auto order = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{order.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    PluginWidget *row = display.rowOf(order.get());

    order->state = 11;
    order->downgradeVersion = QStringLiteral("1.6.9.0");
    // Cannot be met, since this test itself uses Qt features newer than 4.8.
    order->downgradeRequirements.insert(QStringLiteral("Qt"), QStringLiteral("4.8.x"));
    display.showOrderState(order.get());
    QCOMPARE(choices(row), QList<int>({0, 3}));
    QCOMPARE(box(row)->currentIndex(), 0); // a downgrade is never preselected
    QCOMPARE(row->ui()->lbStatusText->text(), QStringLiteral("PGM3438"));
    // While the keep entry is selected the reason waits in this property; the status line shows
    // just the offer.
    QCOMPARE(row->property("ErrorMessage").toString(), QStringLiteral("PGM3451"));
    box(row)->setCurrentIndex(1); // picking the blocked item shows why
    QCOMPARE(row->ui()->lbStatusText->text(), QStringLiteral("PGM3451"));

    auto other = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> more{other.get()};
    UPDGuiDisplay second;
    second.createUpdateWidget(more, mParent.get());
    other->state = 11;
    other->downgradeVersion = QStringLiteral("1.6.9.0");
    second.showOrderState(other.get());
    // Offering a second version without a new row tests that the existing downgrade entry is
    // rewritten instead of a third item being added.
    other->downgradeVersion = QStringLiteral("1.6.8.0");
    second.showOrderState(other.get());
    QCOMPARE(choices(second.rowOf(other.get())), QList<int>({0, 2}));
    QCOMPARE(box(second.rowOf(other.get()))->itemText(1), QStringLiteral("1.6.8.0"));
}

void tst_UPDGuiDisplay::secondOfferReplacesTheFirst()
{
    auto order = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{order.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    PluginWidget *row = display.rowOf(order.get());
    order->state = 11;
    order->downgradeVersion = QStringLiteral("1.6.9.0");
    display.showOrderState(order.get());
    order->state = 2;
    order->newVersion = QStringLiteral("1.6.11.0");
    display.showOrderState(order.get());
    order->newVersion = QStringLiteral("1.6.12.0");
    display.showOrderState(order.get());
    QCOMPARE(choices(row), QList<int>({0, 1, 2}));
    QCOMPARE(box(row)->itemText(1), QStringLiteral("1.6.12.0"));
    QCOMPARE(box(row)->currentIndex(), 1);
}

void tst_UPDGuiDisplay::okAndCancelFreezeChoices()
{
    auto plain = makeOrder(QStringLiteral("AV01"));
    auto mandatory = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{plain.get(), mandatory.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    for (UPDOrder *o : orders) {
        o->state = 2;
        o->newVersion = QStringLiteral("1.6.11.0");
        o->force = o == mandatory.get();
        display.showOrderState(o);
    }
    QHash<int, QPair<int, QString>> selection = display.getSelection();
    QCOMPARE(selection.value(plain->orderId).first, int(PluginWidget::ChoiceUpdate));

    // OK needs its own display, because the choices of the first one must still be open when
    // Cancel is tested.
    UPDGuiDisplay okDisplay;
    auto other = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> okOrders{other.get()};
    okDisplay.createUpdateWidget(okOrders, mParent.get());
    okDisplay.slotBtnOkClicked();
    QVERIFY(!box(okDisplay.rowOf(other.get()))->isEnabled());

    display.slotBtnCancelClicked();
    selection = display.getSelection();
    // Cancel moves the preselected update back to keep, whose text is an id and not a version.
    QCOMPARE(selection.value(plain->orderId), qMakePair(int(PluginWidget::ChoiceKeep), QStringLiteral("PGM2900")));
    // A mandatory update without unmet requirements has no keep entry to fall back to, so it
    // survives Cancel.
    QCOMPARE(selection.value(mandatory->orderId),
             qMakePair(int(PluginWidget::ChoiceUpdate), QStringLiteral("1.6.11.0")));
    QVERIFY(!box(display.rowOf(plain.get()))->isEnabled());
    QVERIFY(!box(display.rowOf(mandatory.get()))->isEnabled());
}

void tst_UPDGuiDisplay::wheelOnlyWithFocus()
{
    auto order = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{order.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    order->state = 2;
    order->newVersion = QStringLiteral("1.6.11.0");
    display.showOrderState(order.get());
    PluginWidget *row = display.rowOf(order.get());
    QComboBox *versions = box(row);
    QCOMPARE(versions->currentIndex(), 1);

    // Keyboard focus needs a visible window, so this test shows the parent.
    mParent->show();
    QVERIFY(QTest::qWaitForWindowExposed(mParent.get(), ZavTest::hangBoundMs()));
    const QPoint centre = versions->rect().center();
    auto wheelUp = [&]() {
        // An angle of 120 upwards is one wheel notch, which moves a combo box one item back, here
        // from 1 to 0. sendEvent() delivers at once, so the index can be read right after it.
        QWheelEvent wheel(centre, versions->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(versions, &wheel);
    };
    versions->clearFocus();
    wheelUp();
    QCOMPARE(versions->currentIndex(), 1);

    // The window system may activate the window with a delay, so the focus is waited for before
    // the wheel is turned again.
    mParent->activateWindow();
    versions->setFocus();
    ZAV_TRY_VERIFY(versions->hasFocus());
    wheelUp();
    QCOMPARE(versions->currentIndex(), 0);
}

void tst_UPDGuiDisplay::highlightOnlyForRunningOrders()
{
    auto a = makeOrder(QStringLiteral("AV01"));
    auto b = makeOrder(QStringLiteral("AV01"));
    QList<UPDOrder *> orders{a.get(), b.get()};
    UPDGuiDisplay display;
    display.createUpdateWidget(orders, mParent.get());
    QSignalSpy spy(&display, &UPDGuiInterface::signalWidgetUpdated);

    a->type = 10; // a check order marks nothing
    display.highlightOrder(a.get());
    QCOMPARE(spy.count(), 0);
    // The property holds the text "false" even before anything was marked, so it is compared as a
    // string.
    QCOMPARE(display.rowOf(a.get())->property("highlighted").toString(), QStringLiteral("false"));

    a->type = 12;
    display.highlightOrder(a.get());
    QCOMPARE(spy.count(), 1);
    // The signal carries the row that was marked.
    QCOMPARE(spy.at(0).at(0).value<QWidget *>(), display.rowOf(a.get()));
    QCOMPARE(display.rowOf(a.get())->property("highlighted").toString(), QStringLiteral("true"));

    b->type = 13;
    // Marking b must clear a, since at most one row is highlighted at a time.
    display.highlightOrder(b.get());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(display.rowOf(a.get())->property("highlighted").toString(), QStringLiteral("false"));
    QCOMPARE(display.rowOf(b.get())->property("highlighted").toString(), QStringLiteral("true"));

    // No order is named here, and the row marked last is cleared all the same.
    display.unhighlightOrder(nullptr);
    QCOMPARE(display.rowOf(b.get())->property("highlighted").toString(), QStringLiteral("false"));
}

// Creates the QApplication that widgets need. The moc file is included below it because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_UPDGuiDisplay)
#include "tst_updguidisplay.moc"
