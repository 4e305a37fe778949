#pragma once
// The system's message dialog for information and errors that may carry a long explanation: a
// standard icon, a bold heading, the message, OK, and a details toggle that unfolds the detail
// text. The logon dialog and the logon widget show their error details in it, the GUI session
// its information window. Callers set it up and run it with exec().

#include "duravo_export.h"

#include <QDialog>
#include <QMessageBox>

class QPushButton;
class QSpacerItem;
namespace Ui {
class InfoDialog;
}

class DURAVO_EXPORT InfoDialog : public QDialog
{
    Q_OBJECT

public:
    InfoDialog(const QString &windowTitle, const QString &iconBaseName, QWidget *parent);
    ~InfoDialog() override;

    // The same icon twice, or one without a standard picture, leaves the shown picture alone.
    void setIcon(QMessageBox::Icon icon);
    void setTitle(const QString &title);
    void setMessage(const QString &message);
    // The toggle is offered only for a text and when hideToggle is false.
    void setDetail(const QString &text, bool hideToggle);
    // Unfolds or folds the details, also while the toggle is hidden.
    void showDetails(bool show);
    void setFullscreenMode();

private slots:
    void slotSwitchDetailText(bool show);

private:
    Ui::InfoDialog *ui;
    QPushButton *mDetailButton;
    int mCurrentIcon = -1; // none applied yet
};
