#pragma once
// The display-control dialog of mobile sessions (start types "MDE" and "ONT"): one button per
// action of the current display. This form holds the buttons; their layout and look come with
// the dialog itself.

#include <QDialog>
#include <QList>

class QAction;
class QPushButton;

class MDEControlDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MDEControlDialog(QWidget *parent);
    ~MDEControlDialog() override;

    void addActions(const QList<QAction *> &actions);
    void clearButtons();
    void updateLayout();
    QList<QPushButton *> getButtons() const;

private:
    QList<QPushButton *> mButtons;
};
