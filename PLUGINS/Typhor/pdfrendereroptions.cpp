/*
 * Shows renderer option flags as a table with a check box each, and turns the ticks into one bit
 * mask and back. The constructor fills the rows from a static flag list; afterwards a row's bit is
 * found through the name text in column 0, so the row order does not matter. The member options
 * holds the mask between the two directions: it is loaded into the boxes, rebuilt from them, or
 * replaced by the defaults on a reset. A starting value of -1 stands for the defaults of the given
 * kit, or of a CUPS kit when there is none.
 */
#include "pdfrendereroptions.h"

#include "cupspdfprintkit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {

// One table row. The name is both the shown text and the key findFlag searches for, so it has to
// be unique; the description is marked for translation here and translated when the row is filled.
struct RendererFlag {
    const char *name;
    quint32 value;
    const char *description;
};

// Each value is a single bit and none occurs twice, so a box can change its flag without touching
// another. A new flag needs a line here and nothing else, because the row count is computed from
// the array's size.
const RendererFlag kRendererFlags[] = {
    {"eOptionBanding", 0x00000008, QT_TRANSLATE_NOOP("PDFRendererOptions", "The data is sent in small chunks. This is mainly for older printers with limited memory.")},
    {"eOptionBilinear", 0x00000100, QT_TRANSLATE_NOOP("PDFRendererOptions", "A bilinear image filter is applied to images to improve the image quality. This option cannot be combined with eOptionBicubic.")},
    {"eOptionBicubic", 0x00000200, QT_TRANSLATE_NOOP("PDFRendererOptions", "(default) A bi-cubic image filter is applied to images to improve the image quality. This option cannot be combined with eOptionBilinear. The highest quality is obtained by combining eOptionHighQuality and eOptionBicubic, this combination also requires to most CPU power.")},
    {"eOptionBitmap", 0x00000020, QT_TRANSLATE_NOOP("PDFRendererOptions", "The pages are rendered in a bitmap, which then is sent to the device.")},
    {"eOptionDoNotPrintSig", 0x00020000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Do not print digital signatures.")},
    {"eOptionDisablePatterns", 0x00008000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Disable patterns.")},
    {"eOptionDisableBPC", 0x00800000, QT_TRANSLATE_NOOP("PDFRendererOptions", "When setting this option flag then the black point compensation feature when converting colors e.g. from CMYK to RGB is disabled.")},
    {"eOptionDisableContent", 0x04000000, QT_TRANSLATE_NOOP("PDFRendererOptions", "When setting this option flag then only form fields and annotations are printed without the underlying page content.")},
    {"eOptionDisablePS", 0x00004000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Disable direct PostScript injection.")},
    {"eOptionFillStrokes", 0x01000000, QT_TRANSLATE_NOOP("PDFRendererOptions", "When setting this option flag then strokes are converted to filled paths.")},
    {"eOptionJPEG", 0x00000001, QT_TRANSLATE_NOOP("PDFRendererOptions", "If a printer supports JPEG compression, then the pages can be sent with JPEG compression to reduce the size of the spool file.")},
    {"eOptionHighQuality", 0x00000080, QT_TRANSLATE_NOOP("PDFRendererOptions", "(default) Anti-aliasing for text and path objects and filtering of image objects can be turned off and on with this option.")},
    {"eOptionOpenType", 0x00002000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Convert embedded fonts to Open Type fonts.")},
    {"eOptionNoEmbedded", 0x00000400, QT_TRANSLATE_NOOP("PDFRendererOptions", "Do not use embedded fonts. Instead fonts from the operating system\u2019s font directory are used (%Systemroot%\\fonts).")},
    {"eOptionOutlines", 0x00001000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Convert fonts into vector graphics.")},
    {"eOptionPNG", 0x00000002, QT_TRANSLATE_NOOP("PDFRendererOptions", "If a printer supports PNG compression, then the pages can be sent with PNG compression to reduce the size of the spool file.")},
    {"eOptionPreInstalled", 0x00080000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Replace embedded fonts with a pre-installed font if the same font is already installed on the OS.")},
    {"eOptionPrintOnlySig", 0x00040000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Print the digital signature appearance only (without any status appearances, e.g. valid or invalid).")},
    {"eOptionTransparency", 0x00000004, QT_TRANSLATE_NOOP("PDFRendererOptions", "(default) Transparency is applied in memory. The blended result is then sent to the device.")},
    {"eOptionTrueType", 0x00000040, QT_TRANSLATE_NOOP("PDFRendererOptions", "CFF and Type1 fonts are converted to True Type fonts. This option overrules option eOptionType1.")},
    {"eOptionType1", 0x00000010, QT_TRANSLATE_NOOP("PDFRendererOptions", "CFF fonts are converted to Type1 fonts.")},
    {"eOptionUseFastImages", 0x00010000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Always print images in fast mode. This should help resolving performance issues with complex images and image masks of documents that are to be printed in accurate mode.")},
    {"eOptionWindows9x", 0x00000800, QT_TRANSLATE_NOOP("PDFRendererOptions", "Run in Windows 9x compatibility mode. Setting this option can resolve issues with nested transformation matrices which are not supported by all devices.")},
    {"eOptionUseUnicodes", 0x00200000, QT_TRANSLATE_NOOP("PDFRendererOptions", "Use Unicodes instead of Glyph-Ids for embedded fonts. This option is to create spool files with text that is optimized for post-processing. It has only an impact on embedded fonts.")},
};

// Exact, case-sensitive search. The result points into the static list, so nobody frees it; an
// unknown name gives null, which both callers check.
const RendererFlag *findFlag(const QString &name)
{
    for (const RendererFlag &f : kRendererFlags) {
        if (name == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

} // namespace

// The kit is kept as a plain pointer and asked again for its defaults on a reset and when the
// boxes are read, so it has to stay alive as long as the dialog is used.
PDFRendererOptions::PDFRendererOptions(int options, QWidget *parent, PdfPrintKit *kit)
    : QDialog(parent)
    , mKit(kit)
    , options(options)
{
    setObjectName(QStringLiteral("PDFRendererOptions"));
    resize(590, 461);
    CupsPdfPrintKit cups;
    const QString kitName = kit ? kit->kitName() : cups.kitName();
    setWindowTitle(tr("%1 Renderer Options").arg(kitName));

    // The widgets get the dialog as parent and are deleted with it by Qt, which is why the
    // destructor has nothing to do.
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    mTable = new QTableWidget(this);
    mTable->setObjectName(QStringLiteral("tableWidget"));
    mButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtons->setObjectName(QStringLiteral("buttonBox"));
    mReset = new QPushButton(tr("Reset to Default"), this);
    mReset->setObjectName(QStringLiteral("btnResetToDefault"));
    grid->addWidget(mTable, 0, 0, 1, 3);
    grid->addWidget(mReset, 1, 0);
    grid->addWidget(mButtons, 1, 1);
    connect(mButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const int rows = int(sizeof kRendererFlags / sizeof kRendererFlags[0]);
    mTable->setColumnCount(3);
    mTable->setRowCount(rows);
    mTable->setHorizontalHeaderLabels({tr("Setting"), tr("Value"), tr("Description")});
    // Sorting stays off while the rows are filled. With it on, an item set in the sort column
    // could move its row at once, and the next setItem for the same index would hit another row.
    const bool sorting = mTable->isSortingEnabled();
    mTable->setSortingEnabled(false);
    for (int row = 0; row < rows; ++row) {
        const RendererFlag &f = kRendererFlags[row];
        mTable->setVerticalHeaderItem(row, new QTableWidgetItem(QString::fromLatin1(f.name)));
        auto *name = new QTableWidgetItem(QString::fromLatin1(f.name));
        // ItemIsEditable is left out, so the name, which serves as the search key, cannot be
        // changed by the user.
        name->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name->setCheckState(Qt::Unchecked);
        mTable->setItem(row, 0, name);
        // Padded with zeros to eight hex digits: the value 0x100 is shown as 0x00000100.
        mTable->setItem(row, 1, new QTableWidgetItem(QStringLiteral("0x%1").arg(f.value, 8, 16, QLatin1Char('0'))));
        // The lookup runs in this class's translation context, the same one the QT_TRANSLATE_NOOP
        // marks name. If the two differed, the descriptions would stay untranslated.
        mTable->setItem(row, 2, new QTableWidgetItem(tr(f.description)));
    }
    mTable->setSortingEnabled(sorting);
    mTable->verticalHeader()->setVisible(false);
    // This stops text editing in the cells; the check boxes still react, since they depend on the
    // item flags.
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setAlternatingRowColors(true);
    mTable->horizontalHeader()->setStretchLastSection(true);
    mTable->resizeColumnsToContents();

    connect(mReset, &QPushButton::clicked, this, &PDFRendererOptions::resetWidgetToDefault);
    // The parameter hides the member of the same name, hence this->. As a mask, -1 has all bits
    // set and would tick every box, so it must be replaced before the boxes are set.
    if (this->options == -1)
        this->options = getDefaultOptions(mKit);
    applySettingsToWidget();
}

PDFRendererOptions::~PDFRendererOptions() = default;

int PDFRendererOptions::getDefaultOptions(PdfPrintKit *kit)
{
    if (kit)
        return kit->defaultRendererOptions();
    return CupsPdfPrintKit().defaultRendererOptions();
}

// Reads the boxes at the moment of the call. Cancel does not take ticks back, so the caller has to
// look at the dialog's result before using the value.
int PDFRendererOptions::getSettings()
{
    getSettingsFromWidget();
    return options;
}

void PDFRendererOptions::applySettingsToWidget()
{
    for (int row = 0; row < mTable->rowCount(); ++row) {
        QTableWidgetItem *item = mTable->item(row, 0);
        if (!item)
            continue;
        const RendererFlag *flag = findFlag(item->text());
        // A mask of 0x280 ticks the rows for 0x80 and 0x200 and clears the others. A name without
        // a flag is shown unticked.
        const bool on = flag && (quint32(options) & flag->value) == flag->value;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
}

// Starts from the defaults and not from the previous mask, so bits without a row come from the
// kit. With defaults of 0x284, clearing the box for 0x80 and ticking the one for 0x100 gives
// 0x304.
void PDFRendererOptions::getSettingsFromWidget()
{
    quint32 value = quint32(getDefaultOptions(mKit));
    for (int row = 0; row < mTable->rowCount(); ++row) {
        QTableWidgetItem *item = mTable->item(row, 0);
        if (!item)
            continue;
        const RendererFlag *flag = findFlag(item->text());
        if (!flag)
            continue;
        if (item->checkState() == Qt::Checked)
            value |= flag->value;
        else
            value &= ~flag->value;
    }
    options = int(value);
}

// Drops the user's ticks. The mask has to be replaced first, because the boxes are set from it.
void PDFRendererOptions::resetWidgetToDefault()
{
    options = getDefaultOptions(mKit);
    applySettingsToWidget();
}
