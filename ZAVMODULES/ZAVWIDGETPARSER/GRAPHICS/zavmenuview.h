#pragma once
// The host's program menu ("Menu" with "MenuItem", "SubItem" and "SubSubItem"): a vertical tool
// bar of buttons with drop-down menus of up to two further levels. Every entry is a ZAVAction
// that carries the entry's host menu number; choosing it asks for a display, which the session
// turns into a menu request for that number. Inside the drop-down menus a context menu starts a
// new session on the highlighted entry's number, in this window or in a new one.
//
// ZAVMenuModel lists every second- and third-level entry (number, text, display text "12   Stock")
// for the completer of the session's direct-input line.
//
// Icons: "ic" or "MenuIcon_<number>.png", looked up in the image folders only (names with a
// folder part that leaves them, or absolute paths, are refused); "MenuIcon_Folder.png" otherwise.

#include "zavwidgetparser_export.h"

#include "zavobject.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QToolBar>
#include <QVariant>

class QMenu;
class ZAVAction;
class ZAVContextMenu;

class ZAVWIDGETPARSER_EXPORT ZAVMenuModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct MenuEntry
    {
        QString menuNumber;
        QString text;
        QString displayText;
    };

    explicit ZAVMenuModel(QObject *parent = nullptr);
    ~ZAVMenuModel() override;

    void addEntry(const MenuEntry &entry);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<MenuEntry> mEntries;
};

class ZAVWIDGETPARSER_EXPORT ZAVMenuView : public QToolBar, public ZAVObject
{
    Q_OBJECT

public:
    ZAVOBJECT_USE_WIDGET_NAMES(QToolBar)

    explicit ZAVMenuView(QWidget *parent = nullptr);
    ~ZAVMenuView() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;

    ZAVMenuModel *getMenuModel() const;
    ZAVContextMenu *getContextMenu() const;
    // "%1 %2": the trimmed number left-justified to 4 places, then the trimmed text.
    static QString displayText(const QString &menuNumber, const QString &text);
    // Path of the entry's icon inside the image folders, with the folder icon as fallback;
    // empty when neither exists.
    static QString menuIconPath(const QString &iconName, const QString &menuNumber);

    // Fits every button across the bar (its width in a vertical bar, its height in a horizontal
    // one), keeping its place along the bar.
    void stretchButtons();

signals:
    void triggerDisplayRequest(ZAVCommonObject::RequestType type);
    void triggerDisplayRequest();
    void createNewSession(QHash<QString, QVariant> parameters);

public slots:
    void slotShowContextMenu(QPoint position);
    void slotCreateSessionInThisWindow();
    void slotCreateSessionInNewWindow();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void actionEvent(QActionEvent *event) override;

private:
    // Fills the context menu for a menu number; separate from showing it, for callers that
    // show it elsewhere.
    void prepareContextMenu(const QString &menuNumber);
    void emitNewSession(bool inNewWindow);
    void watchMenu(QMenu *menu);

    bool mShowShortText = false;
    QPointer<ZAVAction> mLastTopLevel;
    QPointer<ZAVAction> mLastSecondLevel;
    ZAVContextMenu *mContextMenu = nullptr;
    ZAVMenuModel *mModel = nullptr;
    bool mStretchPending = true;
};
