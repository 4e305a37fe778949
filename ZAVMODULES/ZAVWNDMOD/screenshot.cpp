/*
 * Takes a picture of a window of this program, previews it and lets the user save, print or copy
 * it. newScreenshot hides the dialog and starts a timer; shootScreen then grabs the chosen widget
 * into mPicture, refreshes the preview and shows the dialog again. mPicture stays at full size and
 * feeds save, print and clipboard, while the label gets a scaled copy. The layout has to exist
 * before the first shot, because shootScreen reads the option controls.
 */
#include "screenshot.h"

#include "duravo.h"
#include "logmodule.h"
#include "wndmoddialogs.h"
#include "zavconfig.h"
#include "zavprogramfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One value for the whole process, in milliseconds, used when the delay box stands at 0. The
// function returns a reference so that setShortDelay can assign to it.
int &shortDelay()
{
    static int ms = 500;
    return ms;
}

const QString kLastSavePath = QStringLiteral("Screenshot/LastSavePath");

} // namespace

Screenshot::Screenshot(QWidget *parent, Qt::WindowFlags flags, QWidget *captureWidget, ZAVConfig *settings)
    : QDialog(parent, flags)
    , mCaptureWidget(captureWidget)
    , mSettings(settings)
{
    setWindowTitle(tr("PGM2974"));
    resize(700, 550);
    move(50, 50);
    setAttribute(Qt::WA_ShowModal);
    createLayout();
    mActiveWindowChoice->setChecked(true);
    // The first shot is taken while this dialog is still hidden, so the active window is the one
    // the user came from. shootScreen also shows the dialog, so constructing it is enough to bring
    // it up.
    shootScreen();
    mDelayBox->setValue(0);
}

Screenshot::~Screenshot() = default;

void Screenshot::setShortDelay(int ms)
{
    shortDelay() = ms;
}

QPixmap Screenshot::getPicture() const
{
    return mPicture;
}

QLabel *Screenshot::getPreviewLabel() const
{
    return mPreviewLabel;
}

QSpinBox *Screenshot::getDelayBox() const
{
    return mDelayBox;
}

QRadioButton *Screenshot::getActiveWindowChoice() const
{
    return mActiveWindowChoice;
}

QRadioButton *Screenshot::getSubWindowChoice() const
{
    return mSubWindowChoice;
}

QPushButton *Screenshot::getNewButton() const
{
    return mNewButton;
}

// ---------------------------------------------------------------------------------------------
// Layout

void Screenshot::createLayout()
{
    mMainLayout = new QVBoxLayout(this);
    mPreviewLabel = new QLabel(this);
    mPreviewLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mPreviewLabel->setAlignment(Qt::AlignCenter);
    mPreviewLabel->setMinimumSize(240, 240);
    mMainLayout->addWidget(mPreviewLabel);
    mMainLayout->addWidget(createOptionsGroupBox());
    mMainLayout->addLayout(createButtonsLayout());
}

QGroupBox *Screenshot::createOptionsGroupBox()
{
    mOptionsGroup = new QGroupBox(tr("PGM2857"), this);
    mOptionsGroup->setFixedHeight(80);
    // Both radio buttons share the group box as parent, which makes them exclusive: checking one
    // clears the other.
    mActiveWindowChoice = new QRadioButton(tr("PGM3033"), mOptionsGroup);
    mSubWindowChoice = new QRadioButton(tr("PGM3034"), mOptionsGroup);
    mDelayLabel = new QLabel(tr("PGM3032:"), mOptionsGroup);
    mDelayBox = new QSpinBox(mOptionsGroup);
    mDelayBox->setRange(0, 60);
    mDelayBox->setSuffix(QLatin1Char(' ') + tr("PGM3035"));
    mDelayBox->setFixedWidth(60);
    mDelayBox->setMaximum(60);
    auto *grid = new QGridLayout(mOptionsGroup);
    grid->addWidget(mActiveWindowChoice, 0, 0);
    grid->addWidget(mDelayLabel, 0, 1);
    grid->addWidget(mDelayBox, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(mSubWindowChoice, 1, 0);
    return mOptionsGroup;
}

QPushButton *Screenshot::createButton(const QString &text, void (Screenshot::*slot)())
{
    auto *button = new QPushButton(text, this);
    // The slot type returns void, so passing close picks this class's own close, which also
    // schedules the deletion; QWidget's returns bool and would not fit.
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

QHBoxLayout *Screenshot::createButtonsLayout()
{
    mNewButton = createButton(tr("PGM3036"), &Screenshot::newScreenshot);
    mSaveButton = createButton(tr("PGM3037"), &Screenshot::saveScreenshot);
    mPrintButton = createButton(tr("PGM3038"), &Screenshot::printScreenshot);
    mClipboardButton = createButton(tr("PGM0229"), &Screenshot::clipboardScreenshot);
    mCloseButton = createButton(tr("PGM2519"), &Screenshot::close);
    mButtonRow = new QHBoxLayout;
    // The expanding spacer comes first and pushes the buttons to the right edge.
    mButtonRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QPushButton *button : {mNewButton, mSaveButton, mClipboardButton, mPrintButton, mCloseButton})
        mButtonRow->addWidget(button);
    return mButtonRow;
}

// ---------------------------------------------------------------------------------------------
// Taking the picture

void Screenshot::newScreenshot()
{
    // The dialog must be out of the way first: as the active window it would otherwise be grabbed
    // itself. The wait gives the window system time to activate another window.
    hide();
    // Stays disabled until shootScreen enables it again, so a second timer cannot be started
    // meanwhile.
    mNewButton->setEnabled(false);
    const int delay = mDelayBox->value();
    // The box counts seconds: 0 uses the short delay (500 ms unless changed), 5 gives 5000 ms.
    // With this object as the context, the shot is dropped if the dialog is destroyed before the
    // time is up.
    QTimer::singleShot(delay == 0 ? shortDelay() : delay * 1000, this, &Screenshot::shootScreen);
}

void Screenshot::shootScreen()
{
    // The sound marks a delayed shot; with a delay of 0, as in the constructor, there is none.
    if (mDelayBox->value() != 0)
        Duravo::beep(Duravo::Default);
    // activeWindow is null when no window of this program has the focus, and the capture widget
    // may be null too. Either way the picture becomes null and the preview is cleared.
    QWidget *source = mSubWindowChoice->isChecked() ? mCaptureWidget.data() : QApplication::activeWindow();
    // grab renders the widget and its children into a pixmap instead of copying the screen, so
    // windows lying over it do not appear.
    mPicture = source ? source->grab() : QPixmap();
    updateScreenshotLabel();
    mNewButton->setEnabled(true);
    show();
}

void Screenshot::updateScreenshotLabel()
{
    // A null picture clears the label, so that no earlier shot stays visible; scaling a null
    // pixmap would also make Qt print a warning.
    if (mPicture.isNull()) {
        mPreviewLabel->setPixmap(QPixmap());
        return;
    }
    mPreviewLabel->setPixmap(mPicture.scaled(mPreviewLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Screenshot::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The size the preview should have now: a picture of 1400 by 1100 in a label of 700 by 400
    // gives 509 by 400.
    const QSize scaled = mPicture.size().scaled(mPreviewLabel->size(), Qt::KeepAspectRatio);
    const QPixmap shown = mPreviewLabel->pixmap(Qt::ReturnByValue);
    // Smooth scaling is costly, so it is repeated only if that size differs from the pixmap shown.
    // Widening the label of the example to 800 by 400 still gives 509 by 400 and changes nothing.
    if (shown.isNull() || scaled != shown.size())
        updateScreenshotLabel();
}

// ---------------------------------------------------------------------------------------------
// Using the picture

void Screenshot::saveScreenshot()
{
    const QString defaultName = QDir::currentPath() + QLatin1Char('/') + tr("PGM3031");
    // The last saved path comes from the settings; without settings, a default name in the current
    // directory is offered.
    const QString start = mSettings ? mSettings->valueDefault(kLastSavePath, defaultName).toString() : defaultName;
    QString filter;
    QString fileName = WndModInternal::askSaveFileName(this, tr("PGM3029"), start,
                                                       QStringLiteral("*.png;;*.bmp;;*.jpg"), &filter);
    // An empty name means that the user cancelled, which is no failure and brings no message.
    if (fileName.isEmpty())
        return;
    // The chosen filter decides the format, whatever the name's own extension says.
    const QString format = filter.right(3);
    // The last three letters of the filter serve as the extension: "shot" with "*.bmp" becomes
    // "shot.bmp". A name such as "shot.png" with "*.jpg" keeps its name but holds JPEG data.
    if (!fileName.contains(QLatin1Char('.')))
        fileName += QLatin1Char('.') + format;
    // Where the user chose, as the user's umask makes files, not this program's private one.
    QSaveFile file(fileName);
    bool saved = file.open(QIODevice::WriteOnly);
    if (saved) {
        ZAVProgramFolder::saveWithStartUmask(file);
        // commit puts the finished file in place and runs only after the encoding succeeded.
        // Otherwise QSaveFile discards what was written and an existing file of that name keeps
        // its content.
        saved = mPicture.save(&file, format.toLatin1().constData()) && file.commit();
    }
    if (!saved) {
        ZAVLOG(WARNING, QStringLiteral("Hostlet")) << "Could not save the screenshot as " << fileName;
        WndModInternal::showWarning(this, windowTitle(), tr("The screenshot could not be saved as %1.").arg(fileName));
        return;
    }
    // Reached after a successful save only, so a path that failed is not offered next time. The
    // full file name is stored, not just its folder.
    if (mSettings) {
        mSettings->setDefaultValue(kLastSavePath, fileName);
        mSettings->sync();
    }
}

void Screenshot::printScreenshot()
{
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    // The painter is created after this test because beginning to paint on the printer starts the
    // print job; a cancelled dialog must leave none behind.
    if (!WndModInternal::runDialog(dialog))
        return;
    QPainter painter(&printer);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QSize target(page.width() - page.left(), page.height() - page.top());
    // The proportions are kept and small pictures are enlarged: 1600 by 1000 into a target of 1000
    // by 700 gives 1000 by 625.
    const QSize size = mPicture.size().scaled(target, Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), QPoint(size.width() - 1, size.height() - 1)),
                       mPicture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void Screenshot::clipboardScreenshot()
{
    // Sets the ordinary clipboard; the separate mouse selection of X11 is left alone.
    QApplication::clipboard()->setPixmap(mPicture, QClipboard::Clipboard);
}

void Screenshot::close()
{
    // The object is deleted once control returns to the event loop, so closeEvent and the closing
    // signal still run on a live dialog. It must therefore have been created with new.
    deleteLater();
    QDialog::close();
}

void Screenshot::closeEvent(QCloseEvent *event)
{
    // The base handler is not called, so closing does not pass through QDialog's reject. The
    // signal is also sent when the window is closed by its frame, where close above is not
    // involved.
    event->accept();
    emit closing();
}
