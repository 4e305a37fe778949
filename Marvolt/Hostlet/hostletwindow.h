#pragma once
// A plain main window around one plug-in window (a WidgetStorage of a GUI instance). The loader
// gives every storage a window of its own; the window asks the instance before it closes and
// hands the content widget back to the storage, which owns it, before it goes.

#include <QMainWindow>
#include <QPointer>

class GUIInstanceInterface;
class WidgetStorage;

namespace HostletInternal {

class StorageWindow : public QMainWindow
{
    Q_OBJECT

public:
    StorageWindow(WidgetStorage *storage, GUIInstanceInterface *instance);
    ~StorageWindow() override;

    WidgetStorage *getWidgetStorage() const;
    GUIInstanceInterface *getInstance() const;

    // Places the storage's widget (again) and takes its title.
    void placeContent();
    // Gives the widget back to the storage.
    void releaseContent();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<WidgetStorage> mStorage;
    QPointer<GUIInstanceInterface> mInstance;
    QPointer<QWidget> mContent;
};

} // namespace HostletInternal
