/*
 * Builds a window-modal notice with an icon, texts and a busy bar, and puts the settings password
 * between the user and closing it. accept(), reject() and the close event ask
 * checkSettingsPassword(), which looks in the start parameters and, where a password is stored,
 * runs a modal prompt; if that is not accepted, the notice stays up. The constructor creates the
 * widgets, lets retranslateUi() fill in the texts and then applies the caller's title and the
 * warning icon. A language change runs retranslateUi() again.
 */
#include "lostconnectiondialog.h"

#include "duravo.h"
#include "passworddialog.h"
#include "scenor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

// Holds plain pointers without owning them: the labels and the bar are children of the dialog,
// which deletes them.
class LostConnectionDialog::Private
{
public:
    QLabel *labelIcon = nullptr;
    QLabel *labelTitle = nullptr;
    QLabel *labelMessage = nullptr;
    QLabel *label = nullptr;
    QProgressBar *progressBar = nullptr;
    // Starts at 0 so that the constructor's setIcon(2) differs from it and is not skipped as a
    // repeat.
    int iconKind = 0;
};

LostConnectionDialog::LostConnectionDialog(const QString &title, const QString &iconName, QWidget *parent)
    : QDialog(parent)
    , d(std::make_unique<Private>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LostConnectionDialog"));
    setWindowModality(Qt::WindowModal);
    // Keeps the window modality set above; on a dialog with no modality yet, setModal(true) would
    // choose application modality instead.
    setModal(true);
    resize(261, 154);
    setWindowOpacity(1.0);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(4);
    verticalLayout->setContentsMargins(4, 4, 4, 4);
    auto *horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    verticalLayout->addLayout(horizontalLayout);

    d->labelIcon = new QLabel(this);
    d->labelIcon->setObjectName(QStringLiteral("labelIcon"));
    d->labelIcon->setMinimumSize(36, 36);
    d->labelIcon->setMaximumSize(36, 36);
    d->labelIcon->setAlignment(Qt::AlignCenter);
    horizontalLayout->addWidget(d->labelIcon);

    d->labelTitle = new QLabel(this);
    d->labelTitle->setObjectName(QStringLiteral("labelTitle"));
    QFont titleFont = d->labelTitle->font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    titleFont.setWeight(75);
    d->labelTitle->setFont(titleFont);
    d->labelTitle->setWordWrap(true);
    horizontalLayout->addWidget(d->labelTitle);

    d->labelMessage = new QLabel(this);
    d->labelMessage->setObjectName(QStringLiteral("labelMessage"));
    QFont messageFont = d->labelMessage->font();
    messageFont.setPointSize(8);
    messageFont.setBold(true);
    messageFont.setWeight(75);
    d->labelMessage->setFont(messageFont);
    d->labelMessage->setAlignment(Qt::AlignCenter);
    d->labelMessage->setWordWrap(true);
    verticalLayout->addWidget(d->labelMessage);

    d->label = new QLabel(this);
    d->label->setObjectName(QStringLiteral("label"));
    QFont labelFont = d->label->font();
    labelFont.setBold(true);
    labelFont.setWeight(75);
    d->label->setFont(labelFont);
    d->label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(d->label);

    d->progressBar = new QProgressBar(this);
    d->progressBar->setObjectName(QStringLiteral("progressBar"));
    // With the minimum also at 0 the range is empty, which Qt draws as a busy indicator instead of
    // a percentage.
    d->progressBar->setMaximum(0);
    d->progressBar->setValue(0);
    d->progressBar->setTextVisible(false);
    verticalLayout->addWidget(d->progressBar);
    verticalLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    retranslateUi();
    QMetaObject::connectSlotsByName(this);

    setWindowIcon(QIcon(GetDuravo()->createPixmap(iconName + QStringLiteral("_icon.png"), QString())));
    // Has to come after retranslateUi(), which sets a window title of its own.
    setWindowTitle(title);
    setIcon(2);
}

// Defined here because unique_ptr needs the complete Private to delete it, and the header only
// declares that class.
LostConnectionDialog::~LostConnectionDialog() = default;

void LostConnectionDialog::retranslateUi()
{
    setWindowTitle(tr("PGM2703"));
    d->labelIcon->setText(QString());
    d->labelTitle->setText(tr("PGM3264"));
    d->labelMessage->setText(tr("PGM2947"));
    d->label->setText(tr("PGM3265"));
}

void LostConnectionDialog::setIcon(int kind)
{
    if (kind == d->iconKind)
        return;
    d->iconKind = kind;
    QStyle *style = QApplication::style();
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    QIcon icon;
    switch (kind) {
    case 1:
        icon = style->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
        break;
    case 2:
        icon = style->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
        break;
    case 3:
        icon = style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
        break;
    case 4:
        icon = style->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
        break;
    default:
        break;
    }
    if (!icon.isNull())
        d->labelIcon->setPixmap(icon.pixmap(size, size));
}

int LostConnectionDialog::getIcon() const
{
    return d->iconKind;
}

bool LostConnectionDialog::checkSettingsPassword()
{
    return checkSettingsPassword(Scenor::getSettings());
}

bool LostConnectionDialog::checkSettingsPassword(const QHash<QString, QVariant> &settings)
{
    if (!settings.contains(QStringLiteral("SettingsPassword")))
        return true;
    // The parameter holds the stored form of the password; the prompt compares the typed text
    // against that form, so the password itself is never held here.
    const QByteArray stored = settings.value(QStringLiteral("SettingsPassword")).toByteArray();
    // A parameter that is present but empty counts as no password, just like a missing one, so the
    // dialog may close without a prompt.
    if (stored.isEmpty())
        return true;
    // exec() runs its own event loop, so the caller waits here until the prompt has closed;
    // cancelling it counts as a refusal.
    PasswordDialog dialog(stored, false, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

// A call from the program meets the same prompt as one from the user. On refusal the base method
// is not reached, so the dialog stays open and no result is set.
void LostConnectionDialog::accept()
{
    if (checkSettingsPassword())
        QDialog::accept();
}

// QDialog calls this for the Escape key, so that key leads to the password prompt too.
void LostConnectionDialog::reject()
{
    if (checkSettingsPassword())
        QDialog::reject();
}

// Settles the event itself and does not pass it to QDialog::closeEvent(), which would call
// reject() and so ask for the password a second time.
void LostConnectionDialog::closeEvent(QCloseEvent *event)
{
    if (checkSettingsPassword())
        event->accept();
    else
        event->ignore();
}

void LostConnectionDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Qt sends this event when a translator is installed or removed; the labels keep their old
    // texts until they are set anew.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
}
