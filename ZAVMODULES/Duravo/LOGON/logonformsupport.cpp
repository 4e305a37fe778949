/*
 * Works on the widgets and strings a logon form passes in and remembers nothing between calls: the
 * slide state and the kept message belong to the caller and come in by reference. The field checks
 * report a failure by moving the focus and returning false, two of them also with a text in the
 * error line. Texts are looked up in the translation context the caller names. The check for empty
 * fields belongs before the comparison of the repeated password, because two empty fields would
 * compare equal.
 */
#include "logonformsupport.h"

#include "infodialog.h"
#include "logonlineedit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExp>

namespace LogonInternal {

// Active and Inactive get the same colour, so the text does not change when the window loses the
// focus.
void colourButtonText(QPushButton *button, const QColor &active)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, active);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, active);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    button->setPalette(palette);
}

void applySessionColor(const QColor &color, QWidget *standardPage, QWidget *changePage, QWidget *numericPage)
{
    // name() leaves out the alpha channel, so white of any transparency is skipped too. Returning
    // here keeps whatever sheet the pages already have.
    if (!color.isValid() || color.name() == QLatin1String("#ffffff"))
        return;
    // Pure red, for example, gives "QGroupBox, QLabel { color: #ff0000; }". Setting it replaces
    // the whole previous sheet of each page.
    const QString sheet = QStringLiteral("QGroupBox, QLabel { color: %1; }").arg(color.name());
    standardPage->setStyleSheet(sheet);
    changePage->setStyleSheet(sheet);
    numericPage->setStyleSheet(sheet);
}

void setLogonInputEnabled(bool enabled, QWidget *standardPage, QWidget *numericPage, QWidget *changePage,
                          QWidget *okButton, QWidget *cancelButton)
{
    for (QWidget *w : {standardPage, numericPage, changePage, okButton, cancelButton})
        w->setEnabled(enabled);
}

namespace {

// Swallows the paint events of a label without text (and without picture).
class EmptyLabelPaintFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *label = qobject_cast<QLabel *>(watched);
            // Returning true ends the event before the label sees it, so not even its frame is
            // drawn. A text or a picture lets the event through.
            if (label && label->text().isEmpty() && label->pixmap(Qt::ReturnByValue).isNull())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void frameOnlyMessages(QLabel *errorLabel)
{
    // The label is the filter's parent and deletes it, so nobody has to keep the pointer.
    errorLabel->installEventFilter(new EmptyLabelPaintFilter(errorLabel));
}

QString withoutUserPrefix(QString user, const QString &prefix)
{
    // With the prefix "49", "49123" becomes "123", while "12349" stays whole because the pattern
    // is anchored at the start. Characters with a meaning in regular expressions act as such in
    // the prefix.
    user.remove(QRegExp(QStringLiteral("^") + prefix, Qt::CaseSensitive));
    return user;
}

bool showHostMessage(QLabel *errorLabel, QWidget *detailsButton, const QString &message, const QStringList &details,
                     QString &keptMessage, QStringList &keptDetails)
{
    errorLabel->clear();
    if (message.isEmpty()) {
        detailsButton->hide();
        keptMessage.clear();
        keptDetails.clear();
        return false;
    }
    errorLabel->setText(message.trimmed());
    // The error line shows the trimmed text, but the details window later gets the message with
    // its outer blanks and line feeds.
    keptMessage = message;
    if (!details.isEmpty()) {
        detailsButton->show();
        keptDetails = details;
    } else {
        detailsButton->hide();
        keptDetails.clear();
    }
    return true;
}

void fillErrorDetails(InfoDialog &dialog, const char *context, const QString &message, const QStringList &details)
{
    dialog.setIcon(QMessageBox::Critical);
    dialog.setTitle(QStringLiteral("<b>") + QCoreApplication::translate(context, "KRT2053") + QStringLiteral("</b>"));
    dialog.setMessage(message);
    dialog.setDetail(details.join(QStringLiteral("\n\n")), true);
    dialog.showDetails(true);
}

void installFieldExits(QObject *buffer, LogonLineEdit *standardUser, LogonLineEdit *standardPassword,
                       LogonLineEdit *numericUser, LogonLineEdit *oldPassword, LogonLineEdit *newPassword,
                       LogonLineEdit *newPasswordVerify)
{
    // The last input of each page leaves with Return, the fields before it with Next. The buffer
    // is only installed as a filter and stays the caller's property.
    const QList<QPair<LogonLineEdit *, LogonLineEdit::FieldExitType>> fields{
        {standardUser, LogonLineEdit::FieldExitNext},    {standardPassword, LogonLineEdit::FieldExitReturn},
        {numericUser, LogonLineEdit::FieldExitReturn},   {oldPassword, LogonLineEdit::FieldExitNext},
        {newPassword, LogonLineEdit::FieldExitNext},     {newPasswordVerify, LogonLineEdit::FieldExitReturn}};
    for (const auto &field : fields) {
        field.first->installEventFilter(buffer);
        field.first->setFieldExitType(field.second);
    }
}

bool standardFieldsFilled(QLineEdit *user, QLineEdit *password, QLabel *errorLabel, const char *context)
{
    // The user field wins when both are empty; nullptr means both are filled.
    QLineEdit *empty = user->text().isEmpty() ? user : password->text().isEmpty() ? password : nullptr;
    if (!empty)
        return true;
    empty->setFocus();
    errorLabel->setText(QCoreApplication::translate(context, "PGM2408"));
    return false;
}

bool changeFieldsFilled(QLineEdit *oldPassword, QLineEdit *newPassword, QLineEdit *newPasswordVerify)
{
    for (QLineEdit *field : {oldPassword, newPassword, newPasswordVerify}) {
        if (field->text().isEmpty()) {
            field->setFocus();
            return false;
        }
    }
    return true;
}

bool newPasswordRepeated(QLineEdit *newPassword, QLineEdit *newPasswordVerify, QLabel *errorLabel,
                         const char *context)
{
    // The comparison is exact, including case and blanks. On a mismatch both fields keep their
    // text.
    if (newPassword->text() == newPasswordVerify->text())
        return true;
    errorLabel->setText(QCoreApplication::translate(context, "PGM3344"));
    newPassword->setFocus();
    return false;
}

void finishOptionsSlide(bool &expanded, QPushButton *moreButton, QLabel *moreLabel, const QPixmap &arrowUp,
                        const QPixmap &arrowDown, const char *context)
{
    // Here expanded still holds the state from before the slide: true means the area has just
    // closed, so the arrow points down again. It may flip only once per finished slide, or arrow
    // and area would disagree.
    if (expanded) {
        moreButton->setIcon(QIcon(arrowDown));
        moreLabel->setText(QCoreApplication::translate(context, "PGM2984"));
    } else {
        moreButton->setIcon(QIcon(arrowUp));
        moreLabel->setText(QCoreApplication::translate(context, "PGM2986"));
    }
    expanded = !expanded;
}

} // namespace LogonInternal
