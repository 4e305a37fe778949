/*
 * Lets the user pick, add and remove export targets in a table, working directly on a list the
 * caller passes in. ExcelWorkbookInfoModel wraps each change of that list in the notifications a
 * Qt view needs, so the slots of ZAVExcelFileDialog change targets through the model and not
 * through the list. The constructor copies the list before anything can change it, and reject()
 * writes that copy back. Questions to the user go through two replaceable functions, one for
 * choosing a file and one for running modal dialogs, which are shared by all dialogs of the
 * process.
 */
#include "zavexcelfiledialog.h"

#include "duravo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoreApplication>

namespace {

// A local static is built on first use, so setFileChooser() can be called at any point of program
// start. Until something is set the function is empty, which slotAddExcelSheet() tests for.
ZAVExcelFileDialog::FileChooser &excelFileChooser()
{
    static ZAVExcelFileDialog::FileChooser chooser;
    return chooser;
}

// Same pattern as the chooser; runModal() reads it at each run, so a runner set while a dialog
// exists takes effect from its next question.
ZAVExcelFileDialog::DialogRunner &excelDialogRunner()
{
    static ZAVExcelFileDialog::DialogRunner runner;
    return runner;
}

} // namespace

// ---------------------------------------------------------------------------------------------

ExcelWorkbookInfoModel::ExcelWorkbookInfoModel(QList<ExcelWorkbookInfo> *workbooks, QObject *parent)
    : QAbstractItemModel(parent)
    , mWorkbooks(workbooks)
{
}

ExcelWorkbookInfoModel::~ExcelWorkbookInfoModel() = default;

// A valid parent means the view asks for children of a target. Answering 0 there keeps the table
// flat, and a null list counts as an empty one.
int ExcelWorkbookInfoModel::rowCount(const QModelIndex &parent) const
{
    return (parent.isValid() || !mWorkbooks) ? 0 : mWorkbooks->size();
}

int ExcelWorkbookInfoModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

// Only the lower bound of the row is tested here. data() and getWorkbookInfo() compare the row
// with the list themselves, so an index past the end yields an empty value or a default record.
QModelIndex ExcelWorkbookInfoModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || column >= 3)
        return QModelIndex();
    return createIndex(row, column);
}

// No index has a parent, which matches rowCount() and columnCount() giving 0 below a valid one.
QModelIndex ExcelWorkbookInfoModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

QVariant ExcelWorkbookInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= 3)
        return QVariant();
    // Answered before the display role test below, which turns away the remaining roles.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("PGM3041");
    case 1:
        return tr("PGM3119");
    // Only section 2 gets here, since the range test above has dropped the others; the three
    // titles must keep the column order of data().
    default:
        return tr("PGM2889");
    }
}

QVariant ExcelWorkbookInfoModel::data(const QModelIndex &index, int role) const
{
    // The row is compared with the current size because the list belongs to the caller and an
    // index can outlive the row it was made for.
    if (role != Qt::DisplayRole || !index.isValid() || !mWorkbooks || index.row() >= mWorkbooks->size())
        return QVariant();
    const ExcelWorkbookInfo &info = mWorkbooks->at(index.row());
    switch (index.column()) {
    case 0:
        return info.workbook;
    case 1:
        return info.worksheet;
    case 2:
        // Only the display uses the platform's separators; the stored name stays as it is, and
        // accept() checks that one.
        return QDir::toNativeSeparators(info.fileName);
    default:
        return QVariant();
    }
}

Qt::ItemFlags ExcelWorkbookInfoModel::flags(const QModelIndex &) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// Returns by value, so the result stays usable after the row is removed or the list is reset.
ExcelWorkbookInfo ExcelWorkbookInfoModel::getWorkbookInfo(int row) const
{
    if (!mWorkbooks || row < 0 || row >= mWorkbooks->size())
        return ExcelWorkbookInfo();
    return mWorkbooks->at(row);
}

void ExcelWorkbookInfoModel::addWorkbookInfo(const ExcelWorkbookInfo &info)
{
    if (!mWorkbooks)
        return;
    // The new row's number is the size before the append: with two targets it is row 2, announced
    // as first and last row of the insertion. beginInsertRows() has to come before the list
    // changes, or attached views would work with a wrong row count.
    const int row = mWorkbooks->size();
    beginInsertRows(QModelIndex(), row, row);
    mWorkbooks->append(info);
    endInsertRows();
}

bool ExcelWorkbookInfoModel::removeWorkbookInfo(int row, const QModelIndex &parent)
{
    // The size test keeps at least one target in the list: of two targets either can go, after
    // which a further call returns false. It stands before beginRemoveRows(), as a removal once
    // announced must be carried out.
    if (!mWorkbooks || parent.isValid() || row < 0 || row >= mWorkbooks->size() || mWorkbooks->size() <= 1)
        return false;
    beginRemoveRows(parent, row, row);
    mWorkbooks->removeAt(row);
    endRemoveRows();
    return true;
}

void ExcelWorkbookInfoModel::resetWorkbookInfos(const QList<ExcelWorkbookInfo> &workbooks)
{
    if (!mWorkbooks)
        return;
    // Replaces the contents and not the list object, so the caller's pointer stays good. The reset
    // makes views drop their current index and selection.
    beginResetModel();
    *mWorkbooks = workbooks;
    endResetModel();
}

// ---------------------------------------------------------------------------------------------

class ZAVExcelFileDialog::Private
{
public:
    QTableView *tableViewExcelWorkbooks = nullptr;
    QToolButton *pushButtonAddExcelSheet = nullptr;
    QToolButton *pushButtonRemoveExcelSheet = nullptr;
    QCheckBox *checkBoxFooterText = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    ExcelWorkbookInfoModel *model = nullptr;
    QList<ExcelWorkbookInfo> *workbooks = nullptr;
    // The list as it was when the dialog opened; Cancel puts it back.
    QList<ExcelWorkbookInfo> original;
    // Kept because the sheet name dialog of slotAddExcelSheet() shows the same icon; it stays a
    // null icon when GetDuravo() returns nothing.
    QIcon windowIcon;
};

// Builds the widgets first, then the texts, icons, model and connections. A null list is accepted:
// the model then shows no rows and ignores changes.
ZAVExcelFileDialog::ZAVExcelFileDialog(QList<ExcelWorkbookInfo> *workbooks, QWidget *parent)
    : QDialog(parent)
    , d(new Private)
{
    d->workbooks = workbooks;
    // Must happen before the model can be used, since from then on the caller's list itself is
    // edited.
    if (workbooks)
        d->original = *workbooks;

    setObjectName(QStringLiteral("ZAVExcelFileDialog"));
    resize(400, 252);
    auto *outer = new QVBoxLayout(this);
    const QMargins margins = outer->contentsMargins();
    // Fixes the left and top margins at 9 and keeps the style's own values for right and bottom.
    outer->setContentsMargins(9, 9, margins.right(), margins.bottom());
    auto *inner = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    d->tableViewExcelWorkbooks = new QTableView(this);
    d->tableViewExcelWorkbooks->setObjectName(QStringLiteral("tableViewExcelWorkbooks"));
    // Whole rows are selected because a row is one target; the slots look only at the row of the
    // current index.
    d->tableViewExcelWorkbooks->setSelectionBehavior(QAbstractItemView::SelectRows);
    top->addWidget(d->tableViewExcelWorkbooks);
    auto *buttons = new QVBoxLayout;
    d->pushButtonAddExcelSheet = new QToolButton(this);
    d->pushButtonAddExcelSheet->setObjectName(QStringLiteral("pushButtonAddExcelSheet"));
    d->pushButtonRemoveExcelSheet = new QToolButton(this);
    d->pushButtonRemoveExcelSheet->setObjectName(QStringLiteral("pushButtonRemoveExcelSheet"));
    buttons->addWidget(d->pushButtonAddExcelSheet);
    buttons->addWidget(d->pushButtonRemoveExcelSheet);
    // The expanding spacer takes the spare height and so holds the two buttons at the top, next to
    // the first rows.
    buttons->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    top->addLayout(buttons);
    inner->addLayout(top);
    auto *bottom = new QHBoxLayout;
    d->checkBoxFooterText = new QCheckBox(this);
    d->checkBoxFooterText->setObjectName(QStringLiteral("checkBoxFooterText"));
    d->buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    d->buttonBox->setObjectName(QStringLiteral("buttonBox"));
    bottom->addWidget(d->checkBoxFooterText);
    bottom->addWidget(d->buttonBox);
    inner->addLayout(bottom);
    outer->addLayout(inner);
    // Needs both buttons and the check box to exist. It also sets the window title, so the real
    // title has to be set after it.
    retranslateUi();

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("PGM3059"));
    // Without a Duravo object the buttons have no icons but keep the tool tips set by
    // retranslateUi().
    if (Duravo *duravo = GetDuravo()) {
        d->windowIcon = QIcon(duravo->createPixmap(QStringLiteral("Scenor_icon.png"), QString()));
        d->pushButtonAddExcelSheet->setIcon(duravo->createIcon(QStringLiteral("edit_add.png"), QString()));
        d->pushButtonRemoveExcelSheet->setIcon(duravo->createIcon(QStringLiteral("edit_remove.png"), QString()));
    }
    setWindowIcon(d->windowIcon);

    d->model = new ExcelWorkbookInfoModel(workbooks, this);
    d->tableViewExcelWorkbooks->setModel(d->model);
    connect(d->pushButtonAddExcelSheet, &QToolButton::clicked, this, &ZAVExcelFileDialog::slotAddExcelSheet);
    connect(d->pushButtonRemoveExcelSheet, &QToolButton::clicked, this, &ZAVExcelFileDialog::slotRemoveExcelSheet);
    d->tableViewExcelWorkbooks->horizontalHeader()->setHighlightSections(false);
    d->tableViewExcelWorkbooks->verticalHeader()->setHighlightSections(false);
    // The sizes are measured from the cells, so this has to follow setModel(). Targets added later
    // do not trigger it again.
    d->tableViewExcelWorkbooks->resizeColumnsToContents();
    d->tableViewExcelWorkbooks->resizeRowsToContents();
    connect(d->tableViewExcelWorkbooks, &QTableView::doubleClicked, this, &ZAVExcelFileDialog::slotDoubleClicked);
    connect(d->buttonBox, &QDialogButtonBox::accepted, this, &ZAVExcelFileDialog::accept);
    // Escape and the window's close button also end in reject() through QDialog, so they restore
    // the list just as Cancel does.
    connect(d->buttonBox, &QDialogButtonBox::rejected, this, &ZAVExcelFileDialog::reject);
}

// Defined here because the unique_ptr needs the complete Private type to delete it, and the header
// only declares that class.
ZAVExcelFileDialog::~ZAVExcelFileDialog() = default;

void ZAVExcelFileDialog::retranslateUi()
{
    setWindowTitle(QCoreApplication::translate("ZAVExcelFileDialog", "Dialog"));
    d->pushButtonAddExcelSheet->setToolTip(QCoreApplication::translate("ZAVExcelFileDialog", "PGM2766"));
    d->pushButtonRemoveExcelSheet->setToolTip(QCoreApplication::translate("ZAVExcelFileDialog", "PGM2767"));
    d->checkBoxFooterText->setText(QCoreApplication::translate("ZAVExcelFileDialog", "PGM0308"));
}

// A language change reaches the open dialog as an event. retranslateUi() puts the generic title
// back, so the dialog's own title is set again after it, as in the constructor.
void ZAVExcelFileDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslateUi();
        setWindowTitle(tr("PGM3059"));
    }
}

ExcelWorkbookInfoModel *ZAVExcelFileDialog::getModel() const
{
    return d->model;
}

QTableView *ZAVExcelFileDialog::getTableView() const
{
    return d->tableViewExcelWorkbooks;
}

void ZAVExcelFileDialog::setFileChooser(FileChooser chooser)
{
    excelFileChooser() = std::move(chooser);
}

void ZAVExcelFileDialog::setDialogRunner(DialogRunner runner)
{
    excelDialogRunner() = std::move(runner);
}

// The one place where modal windows are run, so that a replaced runner sees the sheet name dialog
// and the message boxes alike.
int ZAVExcelFileDialog::runModal(QDialog *dialog)
{
    if (excelDialogRunner())
        return excelDialogRunner()(dialog);
    return dialog->exec();
}

void ZAVExcelFileDialog::showInformation(const QString &text)
{
    QMessageBox box(QMessageBox::Information, tr("BRK0167"), text, QMessageBox::Ok, this);
    runModal(&box);
}

// Goes by the current index, not by the selection. With no current row the default record comes
// back, and accept() lets it pass if its file name is empty.
ExcelWorkbookInfo ZAVExcelFileDialog::getSelectedWorkbookInfo() const
{
    const QModelIndex current = d->tableViewExcelWorkbooks->currentIndex();
    if (!current.isValid())
        return ExcelWorkbookInfo();
    return d->model->getWorkbookInfo(current.row());
}

bool ZAVExcelFileDialog::isFooterTextChecked() const
{
    return d->checkBoxFooterText->isChecked();
}

void ZAVExcelFileDialog::setCurrentRow(int row)
{
    // A negative row gives an invalid index, which leaves the table without a current row.
    d->tableViewExcelWorkbooks->setCurrentIndex(d->model->index(row, 0));
}

void ZAVExcelFileDialog::setFooterTextChecked(bool checked)
{
    d->checkBoxFooterText->setChecked(checked);
}

void ZAVExcelFileDialog::accept()
{
    const ExcelWorkbookInfo target = getSelectedWorkbookInfo();
    // Only the current target is checked, and one without a file name is skipped. A file that no
    // longer exists counts as not writable too. In either case the dialog stays open, so the user
    // can choose another target or free the file and try again.
    if (!target.fileName.isEmpty() && !QFileInfo(target.fileName).isWritable()) {
        showInformation(tr("KRT0693") + QStringLiteral(": ") + target.fileName);
        return;
    }
    QDialog::accept();
}

void ZAVExcelFileDialog::reject()
{
    // Targets added or removed in a cancelled dialog do not stay in the profile.
    d->model->resetWorkbookInfos(d->original);
    QDialog::reject();
}

void ZAVExcelFileDialog::slotAddExcelSheet()
{
    const QString caption = tr("PGM3120");
    const QString filter = QStringLiteral("Excel (*.xls *.xlsx)");
    const QString file = excelFileChooser() ? excelFileChooser()(this, caption, filter)
                                            : QFileDialog::getOpenFileName(this, caption, QString(), filter);
    // An empty name means the choice was cancelled; the list is still untouched here.
    if (file.isEmpty())
        return;

    // Lives on the stack, and its label, edit and button are its children, so each way out of the
    // slot destroys them together.
    QDialog sheetDialog(this);
    sheetDialog.setObjectName(QStringLiteral("sheetNameDialog"));
    sheetDialog.setModal(true);
    sheetDialog.setWindowTitle(tr("PGM3059"));
    sheetDialog.setWindowIcon(d->windowIcon);
    auto *row = new QHBoxLayout(&sheetDialog);
    row->addWidget(new QLabel(tr("PGM3119"), &sheetDialog));
    auto *sheetEdit = new QLineEdit(QStringLiteral("KRTINPUT"), &sheetDialog);
    row->addWidget(sheetEdit);
    auto *ok = new QPushButton(tr("PGM3188"), &sheetDialog);
    row->addWidget(ok);
    connect(ok, &QPushButton::clicked, &sheetDialog, &QDialog::accept);

    QString sheet;
    for (;;) {
        // The same dialog is run again after an empty name, so the question repeats until a name
        // is given or the user cancels. A result other than Accepted leaves without adding a
        // target.
        if (runModal(&sheetDialog) != QDialog::Accepted)
            return;
        sheet = sheetEdit->text();
        if (!sheet.isEmpty())
            break;
        showInformation(tr("KRT0865"));
    }
    // Splits the choice into the bare file name and the absolute path: "/home/u/a.xlsx" gives
    // "a.xlsx" and the full path. The absolute form keeps the target independent of the working
    // directory.
    const QFileInfo info(file);
    d->model->addWorkbookInfo(ExcelWorkbookInfo(info.fileName(), sheet, info.absoluteFilePath()));
}

void ZAVExcelFileDialog::slotRemoveExcelSheet()
{
    const QModelIndex current = d->tableViewExcelWorkbooks->currentIndex();
    if (!current.isValid())
        return;
    // The entry for a new workbook cannot be removed and is passed over silently; the model in
    // turn refuses the last remaining target.
    if (d->model->getWorkbookInfo(current.row()).newWorkbook)
        return;
    d->model->removeWorkbookInfo(current.row());
}

void ZAVExcelFileDialog::slotDoubleClicked(const QModelIndex &)
{
    // Takes the same way as OK, including the writable check. The click has already made its row
    // the current one, so the index is not needed.
    accept();
}
