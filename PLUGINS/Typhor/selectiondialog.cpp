/*
 * Lists the entries of an XML answer in a fixed-size table and remembers the first-column text of
 * the current row as the choice. The constructor builds and connects the widgets, then calls
 * fillTable last, because that reads the label text and window size set before it. When no row
 * results, the window turns into a notice with a single Close button. mMessage and mNoEntries are
 * kept so that changeEvent can rebuild the label text after a language change.
 */
#include "selectiondialog.h"

#include "typhorwindowhooks.h"
#include "zavxml.h"

#include <QDialogButtonBox>
#include <QDomDocument>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSpacerItem>
#include <QTableWidget>

void SelectionDialogForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("SelectionDialog"));
    dialog->resize(352, 272);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    labelErrorMsg = new QLabel(dialog);
    labelErrorMsg->setObjectName(QStringLiteral("labelErrorMsg"));
    labelErrorMsg->setWordWrap(true);
    gridLayout->addWidget(labelErrorMsg, 0, 0);
    tableSelection = new QTableWidget(dialog);
    tableSelection->setObjectName(QStringLiteral("tableSelection"));
    tableSelection->setSelectionMode(QAbstractItemView::SingleSelection);
    tableSelection->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridLayout->addWidget(tableSelection, 1, 0);
    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Row 2 of the grid stays empty here; fillTable puts a stretching spacer there when it hides
    // the table.
    gridLayout->addWidget(buttonBox, 3, 0);
    QWidget::setTabOrder(tableSelection, buttonBox);
    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void SelectionDialogForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(SelectionDialog::tr("Dialog"));
    labelErrorMsg->setText(SelectionDialog::tr("KRT2053"));
}

SelectionDialog::SelectionDialog(int kind, const QByteArray &answer, const QString &message, QWidget *parent)
    : QDialog(parent), mForm(new SelectionDialogForm), mKind(kind)
{
    mForm->setupUi(this);
    if (kind == 0)
        setWindowTitle(tr("PGM2815") + QStringLiteral(": ") + tr("PGM2906"));
    else if (kind == 2)
        setWindowTitle(tr("PGM2815") + QStringLiteral(": ") + tr("PGM2913"));
    mMessage = message;
    mForm->labelErrorMsg->setText(message);
    if (message.isEmpty())
        mForm->labelErrorMsg->hide();
    QTableWidget *table = mForm->tableSelection;
    table->setColumnCount(2);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    // Equal minimum and maximum fix the window at the size setupUi gave it, 352 x 272.
    setMinimumSize(width(), height());
    setMaximumSize(width(), height());
    connect(table, &QTableWidget::currentCellChanged, this, &SelectionDialog::saveSelectedValue);
    connect(table, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    table->setHorizontalHeaderLabels({tr("PGM2745"), tr("PGM2744")});
    fillTable(answer);
}

SelectionDialog::~SelectionDialog()
{
    // Only the plain form object needs deleting; its widgets are children of the dialog and go
    // with it.
    delete mForm;
}

QString SelectionDialog::getSelectedValue() const
{
    return mSelectedValue;
}

QString SelectionDialog::noEntriesText() const
{
    if (mKind == 0)
        return tr("KRT2117");
    if (mKind == 2)
        return tr("KRT2118");
    return QString();
}

void SelectionDialog::fillTable(QByteArray answer)
{
    QTableWidget *table = mForm->tableSelection;
    QDomDocument document;
    // An answer that is not well-formed XML ends here after the box: the table stays empty and
    // mNoEntries false, so the label, the size and the Ok and Cancel buttons remain as they were.
    if (!document.setContent(answer)) {
        QMessageBox box(QMessageBox::Warning, tr("KRT2053"), noEntriesText(), QMessageBox::Ok, this);
        TyphorWindowHooks::runBox(box);
        return;
    }
    const QDomElement list =
        ZAVXml::getElementByPath(document.documentElement(), QStringLiteral("RESPONSE/AVAILABLESESSIONS"));
    for (QDomNode node = list.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement entry = node.toElement();
        // toElement gives null for text and comments between the entries. The tag test is a
        // case-sensitive substring match: PRINTSESSION passes, Session does not.
        if (entry.isNull() || !entry.tagName().contains(QLatin1String("SESSION")))
            continue;
        // The old count is the new row's index: with 2 rows present the count becomes 3 and the
        // items go into row 2.
        const int row = table->rowCount();
        table->setRowCount(row + 1);
        const QString texts[2] = {ZAVXml::getElementString(entry, QStringLiteral("NAME")),
                                  ZAVXml::getElementString(entry, QStringLiteral("DESCRIPTION"))};
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // Without Qt::ItemIsEditable a double click opens no editor and just accepts the
            // dialog.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            table->setItem(row, column, item);
        }
    }
    if (table->rowCount() == 0) {
        mNoEntries = true;
        mForm->labelErrorMsg->show();
        table->hide();
        // This replaces Ok and Cancel. Close has the reject role, so the connection made in
        // setupUi ends the dialog as rejected.
        mForm->buttonBox->setStandardButtons(QDialogButtonBox::Close);
        mForm->gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
        setMinimumSize(width(), 150);
        setMaximumSize(width(), 150);
        resize(width(), 150);
        // The label still holds the caller's message, so the kind's text follows it after an empty
        // line; changeEvent must build the same string.
        mForm->labelErrorMsg->setText(mForm->labelErrorMsg->text() + QStringLiteral("\n\n") + noEntriesText());
    }
    table->resizeRowsToContents();
    table->resizeColumnsToContents();
}

void SelectionDialog::saveSelectedValue(int currentRow, int currentColumn, int previousRow, int previousColumn)
{
    Q_UNUSED(currentColumn)
    Q_UNUSED(previousRow)
    Q_UNUSED(previousColumn)
    const QTableWidgetItem *item = mForm->tableSelection->item(currentRow, 0);
    // Column 0 holds the name, whichever cell was clicked. Without a current row the index is -1,
    // item is null and the last choice stays.
    if (item)
        mSelectedValue = item->text();
}

void SelectionDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        mForm->retranslateUi(this);
        // The kind's title and the caller's message come back after the form's texts.
        if (mKind == 0)
            setWindowTitle(tr("PGM2815") + QStringLiteral(": ") + tr("PGM2906"));
        else if (mKind == 2)
            setWindowTitle(tr("PGM2815") + QStringLiteral(": ") + tr("PGM2913"));
        mForm->labelErrorMsg->setText(mNoEntries ? mMessage + QStringLiteral("\n\n") + noEntriesText() : mMessage);
    }
    QDialog::changeEvent(event);
}
