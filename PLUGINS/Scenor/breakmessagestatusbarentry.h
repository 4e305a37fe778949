#pragma once
// The status-bar button of a session window that opens the break-message dialog.

#include <QWidget>

class QPushButton;

class BreakMessageStatusBarEntry : public QWidget
{
    Q_OBJECT

public:
    explicit BreakMessageStatusBarEntry(QWidget *parent = nullptr);
    ~BreakMessageStatusBarEntry() override;

    QPushButton *getButton() const;

signals:
    void signalClicked();

private:
    QPushButton *mButton = nullptr;
};
