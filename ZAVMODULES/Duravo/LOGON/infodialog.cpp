/*
 * Builds a message dialog whose detail text starts folded away. setDetail fills the text and
 * decides whether the toggle button is offered; a click on it and showDetails both end in
 * slotSwitchDetailText, which shows or hides the text browser and lets a vertical spacer give up
 * or take the free height in exchange.
 */
#include "infodialog.h"

#include "duravo.h"
#include "ui_infodialog.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

InfoDialog::InfoDialog(const QString &windowTitle, const QString &iconBaseName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , ui(new Ui::InfoDialog)
{
    ui->setupUi(this);
    ui->textBrowser->hide();
    // The spacer takes the free room while the details are folded.
    ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout()->invalidate();

    setWindowIcon(GetDuravo()->createPixmap(iconBaseName + QStringLiteral("_icon.png"), QString()));
    setWindowTitle(windowTitle);
    setIcon(QMessageBox::Information);

    mDetailButton = new QPushButton(tr("PGM2739"), this);
    mDetailButton->setObjectName(QStringLiteral("mDetailAction"));
    mDetailButton->setCheckable(true);
    connect(mDetailButton, &QPushButton::clicked, this, &InfoDialog::slotSwitchDetailText);
    // ActionRole keeps a click from accepting or rejecting the dialog.
    ui->buttonBox->addButton(mDetailButton, QDialogButtonBox::ActionRole);
    mDetailButton->hide();
}

InfoDialog::~InfoDialog()
{
    delete ui;
}

void InfoDialog::setIcon(QMessageBox::Icon icon)
{
    if (int(icon) == mCurrentIcon)
        return;
    // The value is stored before the switch, so an icon without a picture is remembered too:
    // Information, NoIcon, Information sets the information picture twice.
    mCurrentIcon = int(icon);

    QStyle *style = QApplication::style();
    QStyle::StandardPixmap standard;
    switch (icon) {
    case QMessageBox::Information:
        standard = QStyle::SP_MessageBoxInformation;
        break;
    case QMessageBox::Warning:
        standard = QStyle::SP_MessageBoxWarning;
        break;
    case QMessageBox::Critical:
        standard = QStyle::SP_MessageBoxCritical;
        break;
    case QMessageBox::Question:
        standard = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        return;
    }
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon picture = style->standardIcon(standard, nullptr, this);
    ui->labelIcon->setPixmap(picture.pixmap(size, size, QIcon::Normal, QIcon::Off));
}

void InfoDialog::setTitle(const QString &title)
{
    ui->labelTitle->setText(title);
}

void InfoDialog::setMessage(const QString &message)
{
    ui->labelMessage->setText(message);
}

void InfoDialog::setDetail(const QString &text, bool hideToggle)
{
    mDetailButton->setVisible(!hideToggle && !text.isEmpty());
    // Text that Qt takes for markup is rendered; the rest is shown literally, line breaks
    // included.
    if (Qt::mightBeRichText(text))
        ui->textBrowser->setHtml(text);
    else
        ui->textBrowser->setPlainText(text);
}

void InfoDialog::showDetails(bool show)
{
    // setChecked does not emit clicked, so the slot has to be called directly to move the browser
    // along with the button.
    mDetailButton->setChecked(show);
    slotSwitchDetailText(show);
}

void InfoDialog::slotSwitchDetailText(bool show)
{
    ui->textBrowser->setVisible(show);
    if (show)
        ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Ignored);
    else
        ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    // A spacer's changed size takes effect only once the layout is invalidated.
    layout()->invalidate();
}

void InfoDialog::setFullscreenMode()
{
    setContentsMargins(0, 0, 0, 0);
    const QRect available = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // Equal minimum and maximum sizes pin the dialog to the screen area left free by panels and
    // taskbars.
    setMinimumSize(available.size());
    setMaximumSize(available.size());
    setWindowState(windowState() | Qt::WindowMaximized);
}
