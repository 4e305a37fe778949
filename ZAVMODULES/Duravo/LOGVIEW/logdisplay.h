#pragma once
// The log indicator of a status bar: shows the latest log message with its type icon for a
// short time, counts the process's errors and warnings, keeps the recent messages in a
// LogModel and opens the log window on request.

#include "duravo_export.h"
#include "logmessage.h"

#include <QWidget>

#include <memory>

class LogModel;
class LogWindow;
class ZAVConfig;

class DURAVO_EXPORT LogDisplay : public QWidget
{
    Q_OBJECT

public:
    // config is handed to the log window; it may be null and is not owned.
    explicit LogDisplay(ZAVConfig *config, QWidget *parent = nullptr);
    ~LogDisplay() override;

    LogModel *getModel() const;
    // The log window once it was opened; null before.
    LogWindow *getLogWindow() const;

    // How long the latest message stays shown (15000 ms); tests shorten it.
    static void setHideDelay(int ms);
    static int getHideDelay();

public slots:
    void slotMessage(const LogMessage &message);
    void slotLogDialog();

protected:
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
