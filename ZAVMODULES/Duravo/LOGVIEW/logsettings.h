#pragma once
// The group box with the log level and the maximum age of log files that the settings dialogs
// of the start centre and the plug-ins embed. Writing applies the values to the running
// process at once, besides storing them.

#include "duravo_export.h"

#include <QGroupBox>

#include <memory>

class ZAVConfig;

class DURAVO_EXPORT LogSettings : public QGroupBox
{
    Q_OBJECT

public:
    explicit LogSettings(QWidget *parent = nullptr);
    ~LogSettings() override;

    // Reads "Logging/Level" (default WARNING) and "Logging/MaxFileAge" (default 5 days).
    void readSettings(ZAVConfig *config);
    // Stores both keys and hands them to LogModule.
    void writeSettings(ZAVConfig *config);

protected:
    void changeEvent(QEvent *event) override;

private:
    class Private;
    const std::unique_ptr<Private> d;
};
