#pragma once
// The window in which a user reads the log messages that the log indicator collected: a table
// with a switch per message type, and a detail pane that shows the selected message in full,
// with XML inside it pretty-printed and coloured. Closing only hides it; geometry, dock
// layout and switches are kept in the configuration it was given.

#include "duravo_export.h"

#include <QMainWindow>
#include <QModelIndex>

#include <memory>

class LogModel;
class ZAVConfig;

class DURAVO_EXPORT LogWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the window and shows it. config may be null: then nothing is restored or stored.
    LogWindow(ZAVConfig *config, LogModel *model, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~LogWindow() override;

public slots:
    // Shows the window and offers only the type switches that the current log level can produce.
    void show();
    void changeLogFilter(bool checked);
    void resizeTable();
    void showStayOnTop(bool on);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void logItemSelected(const QModelIndex &current, const QModelIndex &previous);

private:
    class Private;
    const std::unique_ptr<Private> d;
};
