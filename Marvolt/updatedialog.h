#pragma once
// The modal dialog of an update run: a scroll area with the display's content and the update and
// cancel buttons.

#include <QDialog>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class UPDGuiInterface;

class Ui_UpdateDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QScrollArea *scrollAreaUpdates = nullptr;
    QWidget *scrollAreaContentWidget = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QPushButton *pbtnUpdate = nullptr;
    QPushButton *pbtnCancel = nullptr;

    void setupUi(QDialog *dialog);
};

class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UpdateDialog(UPDGuiInterface *gui);
    ~UpdateDialog() override;

    Ui_UpdateDialog *form() const { return ui; }

protected:
    Ui_UpdateDialog *ui;
    UPDGuiInterface *mGui;
};
