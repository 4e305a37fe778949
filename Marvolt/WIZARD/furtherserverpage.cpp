/*
 * Edits a profile page's further servers in a table of three columns: label, address and a check
 * mark for an own entry. The constructor copies the page's ids and their address and flag pairs
 * into the rows and shows the dialog; a change of the check mark then runs
 * editColumnEditableStates, which locks or unlocks the row. OK runs saveServerSettings, which
 * passes the rows back through setFurtherServer, while Cancel closes without writing. Row n
 * belongs to id n in both directions, so the order of the ids must not change while the dialog is
 * open.
 */
#include "furtherserverpage.h"

#include "newprofilepage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>

namespace {

// Shown in place of an empty address as a pattern to fill in. saveServerSettings compares with the
// same constants to tell an untouched pattern from a typed address.
const QString kWikiTemplate = QStringLiteral("http://<server>/krtwiki/");
const QString kHubTemplate = QStringLiteral("qvp://<server>/");

} // namespace

ItemDelegateExt::ItemDelegateExt(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *ItemDelegateExt::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    return QItemDelegate::createEditor(parent, option, index);
}

FurtherServerPage::FurtherServerPage(NewProfilePage *profilePage, Qt::WindowFlags flags)
    : QDialog(profilePage, flags)
    , mProfilePage(profilePage)
{
    setObjectName(QStringLiteral("FurtherServerPage"));
    gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    mTableWidget = new QTableWidget(this);
    mTableWidget->setObjectName(QStringLiteral("mTableWidget"));
    mTableWidget->horizontalHeader()->setVisible(true);
    mTableWidget->horizontalHeader()->setDefaultSectionSize(100);
    mTableWidget->horizontalHeader()->setMinimumSectionSize(25);
    mTableWidget->horizontalHeader()->setStretchLastSection(true);
    mTableWidget->verticalHeader()->setVisible(false);
    mTableWidget->verticalHeader()->setHighlightSections(false);
    gridLayout->addWidget(mTableWidget, 0, 0);
    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    mButtonBox->setObjectName(QStringLiteral("mButtonBox"));
    gridLayout->addWidget(mButtonBox, 1, 0);

    // Rows are matched to ids by position, so a sort would save addresses under the wrong ids.
    mTableWidget->setSortingEnabled(false);
    setWindowTitle(tr("PGM3236"));

    // Header and rows.
    mTableWidget->setColumnCount(3);
    mTableWidget->setRowCount(4);
    const QStringList headers{tr("PGM2916"), tr("PGM2863"), tr("Custom")};
    for (int column = 0; column < headers.size(); ++column) {
        auto *header = new QTableWidgetItem(headers.at(column));
        header->setTextAlignment(Qt::AlignVCenter);
        mTableWidget->setHorizontalHeaderItem(column, header);
    }
    // These labels have to follow the order of the ids from NewProfilePage, as nothing but the row
    // number ties them together.
    const QStringList labels{tr("PGM3202"), tr("PGM3235"), tr("PGM3414"), tr("PGM3415")};
    for (int row = 0; row < labels.size(); ++row) {
        auto *item = new QTableWidgetItem(labels.at(row));
        item->setFlags(Qt::NoItemFlags);
        mTableWidget->setItem(row, 0, item);
    }

    // Values.
    const QStringList ids = mProfilePage ? mProfilePage->getFurtherServerIds() : QStringList();
    const auto servers = mProfilePage ? mProfilePage->getFurtherServers() : QHash<QString, QPair<QString, QString>>();
    // Ids beyond the four rows are not shown.
    for (int row = 0; row < ids.size() && row < mTableWidget->rowCount(); ++row) {
        const QString &id = ids.at(row);
        const QPair<QString, QString> server = servers.value(id);
        QString address = server.first;
        if (address.isEmpty() && id.contains(QLatin1String("KRTWIKI")))
            address = kWikiTemplate;
        if (address.isEmpty() && id.contains(QLatin1String("QANHUB")))
            address = kHubTemplate;
        auto *addressItem = new QTableWidgetItem();
        addressItem->setData(Qt::DisplayRole, address);
        addressItem->setFlags(Qt::NoItemFlags);
        mTableWidget->setItem(row, 1, addressItem);
        auto *customItem = new QTableWidgetItem();
        // The flag is a string: "true" ticks the box, and an empty or other value leaves it clear.
        customItem->setCheckState(server.second == QLatin1String("true") ? Qt::Checked : Qt::Unchecked);
        mTableWidget->setItem(row, 2, customItem);
        // Called by hand because itemChanged is not connected yet; it sets the flags of the row
        // from the stored mark.
        editColumnEditableStates(customItem);
    }
    mTableWidget->resizeColumnsToContents();

    connect(mButtonBox, &QDialogButtonBox::accepted, this, &FurtherServerPage::saveServerSettings);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &FurtherServerPage::close);
    mTableWidget->setItemDelegate(new ItemDelegateExt(mTableWidget));
    // Connected after the table is filled, so the inserts above do not run the slots.
    connect(mTableWidget, &QTableWidget::itemChanged, this, &FurtherServerPage::editColumnEditableStates);
    connect(mTableWidget, &QTableWidget::itemChanged, this, &FurtherServerPage::resizeColumnToContentSlot);
    show();
}

FurtherServerPage::~FurtherServerPage() = default;

void FurtherServerPage::editColumnEditableStates(QTableWidgetItem *item)
{
    // Column 2 holds the check mark; a changed label or address needs no work here.
    if (!item || item->column() != 2)
        return;
    const int row = item->row();
    QTableWidgetItem *label = mTableWidget->item(row, 0);
    QTableWidgetItem *address = mTableWidget->item(row, 1);
    const bool own = item->checkState() == Qt::Checked;
    // setFlags on an item makes the table emit itemChanged. Blocked, the two changes below do not
    // call the slots again from within this one.
    const QSignalBlocker blocker(mTableWidget);
    if (label)
        label->setFlags(own ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags);
    if (address)
        address->setFlags(own ? (Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled) : Qt::NoItemFlags);
}

void FurtherServerPage::resizeColumnToContentSlot(QTableWidgetItem *item)
{
    if (item && item->column() == 1)
        mTableWidget->resizeColumnToContents(1);
}

void FurtherServerPage::saveServerSettings()
{
    if (mProfilePage) {
        const QStringList ids = mProfilePage->getFurtherServerIds();
        for (int row = 0; row < ids.size(); ++row) {
            const QString &id = ids.at(row);
            // item() returns null for a row without a cell, which then yields an empty address and
            // an empty flag.
            const QTableWidgetItem *addressItem = mTableWidget->item(row, 1);
            const QTableWidgetItem *customItem = mTableWidget->item(row, 2);
            const QString address = addressItem ? addressItem->data(Qt::DisplayRole).toString() : QString();
            const QString flag = customItem ? (customItem->checkState() == Qt::Checked ? QStringLiteral("true")
                                                                                       : QStringLiteral("false"))
                                            : QString();
            // A row that still shows its pattern is skipped, so the pattern is not handed over as
            // an address and the page keeps the pair it had for that id.
            if ((id == QLatin1String("KRTWIKI") && address == kWikiTemplate)
                || (id == QLatin1String("QANHUB") && address == kHubTemplate))
                continue;
            mProfilePage->setFurtherServer(id, qMakePair(address, flag));
        }
    }
    close();
}
