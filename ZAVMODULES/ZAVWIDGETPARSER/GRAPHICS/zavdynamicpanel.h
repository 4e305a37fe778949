#pragma once
// The screen element "DynamicPanel": a container whose content (usually a splitter with one of
// the display's tables and a chart bound to it) the user composes. It shows the objects side by
// side, one above the other or one alone, gives every included object a small tool strip in its
// upper right corner and reports each change of the composition as signals to the session's
// dynamic display; it never edits that tree itself.

#include "zavwidgetparser_export.h"

#include "zavpanel.h"

#include <QSize>

#include <functional>
#include <QString>

class QAction;
class QMenu;
class QSignalMapper;
class QToolBar;

// Holds an object's tool strip and reports the object's resizes.
class ZAVWIDGETPARSER_EXPORT ZAVDynamicTools : public QWidget
{
    Q_OBJECT

public:
    explicit ZAVDynamicTools(QToolBar *strip);
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void signalResize(QSize size, QToolBar *strip);

private:
    QToolBar *mStrip;
};

class ZAVWIDGETPARSER_EXPORT ZAVDynamicPanel : public ZAVPanel
{
    Q_OBJECT

public:
    explicit ZAVDynamicPanel(QWidget *parent = nullptr);
    ~ZAVDynamicPanel() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;

    void setupContent(QObject *container);
    void changeLayout(const QString &mode);
    void updateLayoutActions(const QString &name);
    void setDynDSPCategory(const QString &scope);
    void addDynamicTools(QObject *object);

    QString getMode() const { return mMode; }
    bool isModified() const { return mModified; }
    bool isSuperUser() const { return mSuperUser; }
    void setSuperUser(bool superUser) { mSuperUser = superUser; }
    QString getIncludedObject() const { return mIncludedObject; }
    QList<QAction *> getLayoutActions() const;

    // Runs the superuser's context menu at a global position and returns the chosen entry;
    // tests replace it, empty restores QMenu::exec.
    using MenuRunner = std::function<QAction *(QMenu *, const QPoint &)>;
    static void setMenuRunner(MenuRunner runner);

signals:
    void signalChangeToModel(QString item, QString attribute, QString value);
    void signalRemoveAttribute(QString item, QString attribute);
    void signalInsertItem(QString tag, QString item, QString parentItem, QString before);
    void signalMoveItem(QString parentItem, QString item);
    void signalRemoveItem(QString item);
    void signalRefreshDynDSP();
    void signalReload();
    void signalSaveSetting();
    void signalRestoreSetting();
    void signalCloseEditor();
    void signalSaveDynDSP(QString scope);
    void signalDynDSPCategory(QString scope);
    void signalClearDynDSP();
    void signalModifiedStatus(bool modified);
    QString signalGetNewItemName(QString base);
    bool signalGetModelModified();
    void signalSetModelModified(bool modified);

public slots:
    void changeToHorizontal();
    void changeToVertical();
    void changeToFullscreen();
    void slotWidgetResize(QSize size, QToolBar *strip);
    void createContextMenu(QPoint pos);
    void openEditor(QWidget *chart);
    void closeEditor(QWidget *chart);
    void modelModified(bool modified = false);

private:
    QString senderWidgetName() const;

    bool mModified = false;
    QString mMode;
    bool mSuperUser = false;
    QSignalMapper *mEditorMapper = nullptr;
    QString mIncludedObject;
    QAction *mVertical = nullptr;
    QAction *mHorizontal = nullptr;
    QAction *mTableFullscreen = nullptr;
    QAction *mChartFullscreen = nullptr;
    QString mSenderName;
};
