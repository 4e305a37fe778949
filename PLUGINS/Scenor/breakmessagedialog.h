#pragma once
// The dialog that collects the break messages of all sessions of the process, one entry per
// message, newest at the end. Read entries leave the dialog five minutes after they were read.

#include "breakmessagedialogentry.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QMap>

class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class ZAVCOMBreakMessage;

class Ui_BreakMessageDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *scrollAreaWidgetContents = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QPushButton *pushButtonReadAll = nullptr;
    QPushButton *pbtnClose = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class BreakMessageDialog : public QDialog
{
    Q_OBJECT

public:
    // How long a read entry stays (300000 ms), and the pace of the removal once the first one
    // went (1000 ms); tests shorten both.
    static void setGarbageTimes(int lifetimeMs, int intervalMs);
    static int getReadEntryLifetime();

    explicit BreakMessageDialog(QWidget *parent = nullptr);
    ~BreakMessageDialog() override;

    // One entry per message; the messages are deleted later once their entries hold the data.
    void addBreakMessages(const QList<ZAVCOMBreakMessage *> &messages);

    QList<BreakMessageDialogEntry *> getEntries() const;
    QTimer *getGarbageTimer() const;
    const Ui_BreakMessageDialog &form() const;
    int getGarbageCount() const;

public slots:
    void slotShowLastEntry();
    void slotOnEntryStatusChanged(BreakMessageDialogEntry::MessageState state);
    void slotProgressGarbage();

protected:
    void changeEvent(QEvent *event) override;

private:
    Ui_BreakMessageDialog ui;
    QVBoxLayout *mEntryLayout = nullptr;
    QTimer *mGarbageTimer = nullptr;
    QMap<QDateTime, BreakMessageDialogEntry *> mGarbage;
};
