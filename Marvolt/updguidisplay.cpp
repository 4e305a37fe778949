/*
 * Turns update orders into rows on screen and keeps the two matched by order id.
 * createUpdateWidget comes first: it builds the rows, grouped by profile, and records those that
 * can be updated in mRowByOrderId and mUpdatableOrders. The later calls that show a state,
 * highlight a row, read the choices or lock them work from these two, so an order without a
 * recorded row is passed over.
 */
#include "updguidisplay.h"

#include "marvolt.h"
#include "pluginwidget.h"
#include "profile.h"
#include "updorder.h"
#include "zavtranslator.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString updText(const QString &id)
{
    return ZAVTranslator::getInstance()->translate(id);
}

// Style sheet rules that test a dynamic property are not evaluated again when the property
// changes; unpolishing and polishing makes the new value take effect.
void refreshStyle(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

UPDGuiDisplay::UPDGuiDisplay()
{
    // Starting entry of the versions that showOrderState passes to checkRequirements.
    mInstalledVersions.insert(QStringLiteral("Marvolt"), Marvolt::productVersion());
}

QWidget *UPDGuiDisplay::createStartWidget(QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("UpdStartContentWidget"));
    auto *layout = new QVBoxLayout(content);
    layout->addStretch();
    auto *label = new QLabel(updText(QStringLiteral("KRT2074")), content);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    auto *bar = new QProgressBar(content);
    // With minimum and maximum both 0, Qt shows a busy indicator instead of a percentage.
    bar->setMaximum(0);
    bar->setAlignment(Qt::AlignCenter);
    layout->addWidget(bar);
    layout->addStretch();
    return content;
}

// The list is input and output: on return it holds the orders that can be updated, while the
// content also shows rows for disabled ones. Null entries get no row and drop out.
QWidget *UPDGuiDisplay::createUpdateWidget(QList<UPDOrder *> &orders, QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(QStringLiteral("UpdContentWidget"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    QString currentProfileId(QStringLiteral(""));
    QWidget *group = nullptr;
    QVBoxLayout *groupLayout = nullptr;

    for (UPDOrder *order : qAsConst(orders)) {
        if (!order)
            continue;
        const QString profileId = order->properties.value(QStringLiteral("ProfileId")).toString();
        // A group ends as soon as the profile id changes, so orders of one profile must stand next
        // to each other: ids A, A, B, A give three groups. Testing group as well makes the first
        // order open one whatever its id is.
        if (!group || profileId != currentProfileId) {
            currentProfileId = profileId;
            group = new QWidget(content);
            group->setObjectName(QStringLiteral("UpdProfileWidget"));
            groupLayout = new QVBoxLayout(group);
            groupLayout->setObjectName(QStringLiteral("UpdProfileWidgetLayout"));
            groupLayout->setContentsMargins(0, 0, 0, 0);
            groupLayout->setSpacing(3);
            contentLayout->addWidget(group);
            auto *label = new QLabel(group);
            label->setObjectName(QStringLiteral("UpdProfileLabel"));
            // For an unknown profile the label stays blank, but its orders still get their group.
            if (Profile *profile = Profile::findProfile(profileId)) {
                label->setText(profile->getDisplayName()
                               + QStringLiteral(" (%1:%2)").arg(profile->getServerHost(), profile->getServerPort()));
                if (profile->isDefaultProfile())
                    label->setProperty("defaultprofile", QStringLiteral("true"));
            }
            groupLayout->addWidget(label);
        }

        auto *row = new PluginWidget(group);
        row->setProperty("highlighted", QStringLiteral("false"));
        row->ui()->probarUpdateState->hide();
        // A name with this prefix is a text id: "#TR#PGM3042" is looked up as "PGM3042". The
        // translation replaces the name in the order itself, so later readers of the order see the
        // translated text.
        if (order->name.startsWith(QLatin1String("#TR#"))) {
            QString id = order->name;
            id.remove(QStringLiteral("#TR#"));
            order->name = ZAVTranslator::getInstance()->translate(id);
        }
        row->ui()->lbPluginName->setText(order->name);
        row->ui()->lbCurrentVersion->setText(order->plainCurrentVersion());
        groupLayout->addWidget(row);

        // The presence of the key decides, not its value. A disabled order keeps a greyed row with
        // its reason text but is not recorded, so rowOf never finds it.
        if (!order->properties.contains(QStringLiteral("UpdateDisabled"))) {
            mRowByOrderId.insert(order->orderId, row);
            mUpdatableOrders.append(order);
        } else {
            row->setEnabled(false);
            row->ui()->lbStatusText->setText(order->properties.value(QStringLiteral("Text")).toString());
        }
    }
    contentLayout->addStretch();
    contentLayout->setSpacing(6);
    // Assigned after the loop, because the loop iterates over this same list. Of three orders with
    // one disabled, the caller gets two back.
    orders = mUpdatableOrders;
    return content;
}

PluginWidget *UPDGuiDisplay::rowOf(const UPDOrder *order) const
{
    return order ? mRowByOrderId.value(order->orderId) : nullptr;
}

// Sets the status text and bar of the order's row from its state. A maximum of 0 makes the bar
// busy, and a maximum of 1 ends that.
void UPDGuiDisplay::showOrderState(UPDOrder *order)
{
    PluginWidget *row = rowOf(order);
    if (!row)
        return;
    QProgressBar *bar = row->ui()->probarUpdateState;
    QLabel *status = row->ui()->lbStatusText;
    QString text;
    QString errorText;
    switch (order->state) {
    case 1:
        text = updText(QStringLiteral("KRT2074"));
        bar->setMaximum(0);
        break;
    case 2:
        // createUpdateWidget hid the bar; this is the state that reveals it. Other states set its
        // values without changing its visibility.
        bar->show();
        if (order->checkRequirements(0, mInstalledVersions, errorText)) {
            text = updText(QStringLiteral("KRT2075"));
            if (order->force) {
                text += QStringLiteral(" (%1)").arg(updText(QStringLiteral("PGM3441")));
                status->setProperty("mandatoryupdate", true);
                refreshStyle(status);
            }
            row->setUpdateVersion(order->newVersion, order->force, true);
        } else {
            // With requirements unmet, the version is still passed to the row but both flags are
            // false, even for a forced order. The message is also kept as a property of the row,
            // where it outlasts the next status text.
            row->setUpdateVersion(order->newVersion, false, false);
            text = updText(QStringLiteral("PGM3450")).arg(errorText);
            row->setProperty("ErrorMessage", text);
        }
        bar->setMaximum(1);
        break;
    case 14:
        text = updText(QStringLiteral("PGM3437"));
        bar->setMaximum(0);
        break;
    case 11: {
        const bool met = order->checkRequirements(1, mInstalledVersions, errorText);
        text = updText(QStringLiteral("PGM3438"));
        row->setDowngradeVersion(order->downgradeVersion, met);
        bar->setMaximum(1);
        if (!met)
            row->setProperty("ErrorMessage", updText(QStringLiteral("PGM3451")).arg(errorText));
        break;
    }
    case 3:
        text = updText(QStringLiteral("KRT2076"));
        // A total of 0 leaves the bar busy; 200 with 50 done shows a quarter.
        bar->setMaximum(order->progressTotal);
        bar->setValue(order->progressCurrent);
        break;
    case 4:
        text = updText(QStringLiteral("KRT2077"));
        // States 4, 5 and 6 change the text alone, so the bar keeps what the state before left.
        break;
    case 5:
        text = updText(QStringLiteral("KRT2078"));
        break;
    case 6:
        text = updText(QStringLiteral("KRT2079"));
        break;
    case 7:
        text = updText(QStringLiteral("KRT2080"));
        bar->setValue(bar->maximum());
        break;
    case 12:
        text = updText(QStringLiteral("PGM3440"));
        bar->setValue(bar->maximum());
        break;
    case 8:
        text = updText(QStringLiteral("KRT2081"));
        bar->setMaximum(1);
        break;
    case 13:
        text = updText(QStringLiteral("PGM3439"));
        bar->setMaximum(1);
        break;
    case 10:
        text = updText(QStringLiteral("KRT2082"));
        bar->setMaximum(1);
        break;
    case 9:
        text = updText(QStringLiteral("KRT2083")) + QLatin1Char('\n') + updText(QStringLiteral("KRT2085:"))
               + QLatin1Char(' ') + ZAVTranslator::getInstance()->translate(order->statusText);
        // Stops a busy bar, but leaves real progress visible: a bar at 40 of 100 stays there.
        if (bar->maximum() == 0)
            bar->setMaximum(1);
        break;
    default:
        // An unlisted state leaves the text empty, which clears the status line below.
        break;
    }
    status->setText(text);
    // repaint draws at once instead of waiting for the event loop, so the state appears even while
    // the caller keeps the thread busy.
    status->repaint();
    bar->repaint();
}

// Maps each recorded order id to the choice in its row and the text that getSelectedVersion fills
// in. Disabled orders have no entry.
QHash<int, QPair<int, QString>> UPDGuiDisplay::getSelection()
{
    QHash<int, QPair<int, QString>> selection;
    for (auto it = mRowByOrderId.constBegin(); it != mRowByOrderId.constEnd(); ++it) {
        QString text;
        const int choice = it.value()->getSelectedVersion(text);
        selection.insert(it.key(), qMakePair(choice, text));
    }
    return selection;
}

void UPDGuiDisplay::highlightOrder(UPDOrder *order)
{
    // This tests the order's type, which is separate from the states 12 and 13 above. Other types
    // leave the present highlight untouched.
    if (!order || (order->type != 12 && order->type != 13))
        return;
    PluginWidget *row = rowOf(order);
    if (!row)
        return;
    // Clears the previous row first, so that at most one is highlighted.
    unhighlightOrder(order);
    row->setProperty("highlighted", QStringLiteral("true"));
    refreshStyle(row);
    mHighlightedRow = row;
    emit signalWidgetUpdated(row);
}

// The argument is ignored: whichever row is highlighted loses it, even if it belongs to another
// order.
void UPDGuiDisplay::unhighlightOrder(UPDOrder *)
{
    if (!mHighlightedRow)
        return;
    mHighlightedRow->setProperty("highlighted", QStringLiteral("false"));
    refreshStyle(mHighlightedRow);
    mHighlightedRow = nullptr;
}

void UPDGuiDisplay::slotBtnOkClicked()
{
    for (UPDOrder *order : qAsConst(mUpdatableOrders)) {
        // Locks the version choice, so that the selection can't be changed from the row after
        // confirmation.
        if (PluginWidget *row = rowOf(order))
            row->ui()->cmbAvailableVersions->setEnabled(false);
    }
}

void UPDGuiDisplay::slotBtnCancelClicked()
{
    for (UPDOrder *order : qAsConst(mUpdatableOrders)) {
        PluginWidget *row = rowOf(order);
        if (!row)
            continue;
        row->ui()->cmbAvailableVersions->setEnabled(false);
        QString text;
        // A forced order whose choice is still the update keeps it. A forced order with another
        // choice, and every order that is not forced, is reset.
        if (!(order->force && row->getSelectedVersion(text) == PluginWidget::ChoiceUpdate))
            row->resetSelection();
    }
}
