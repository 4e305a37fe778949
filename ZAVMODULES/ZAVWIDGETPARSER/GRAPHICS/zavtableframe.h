#pragma once
// The frame that carries a host list: made for the screen elements "Table" and "Table4", it
// constructs one ZAVTableView and surrounds it with a status bar (search field, previous and next
// hit, row count) and a tool bar (the bound button area's actions and the table menu). To the
// object tree the frame is the object of the Table element: attributes, characters and the
// return data go on to the table view.

#include "zavwidgetparser_export.h"

#include "zavpanel.h"

#include <QList>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class SearchLineEdit;
class ZAVTableView;

class ZAVWIDGETPARSER_EXPORT ZAVTableFrame : public ZAVPanel
{
    Q_OBJECT

public:
    explicit ZAVTableFrame(QWidget *parent = nullptr);
    ~ZAVTableFrame() override;

    void applyXMLAttributes(const QString &nodeName, const QXmlAttributes &attributes, ObjectSettings *settings,
                            const QString &sessionId) override;
    void applyXMLCharacters(const QString &nodeName, const QString &characters, ObjectSettings *settings,
                            const QString &sessionId) override;
    bool appendObjectData(QDomNode node, bool flag, QStringList &errors, ObjectSettings *settings,
                          QString sessionId, QObject *requester) override;
    void finishElement(const QString &nodeName, ObjectSettings *settings, const QString &sessionId) override;
    QSet<QString> getObjectNodeNames() override;
    void installEventFilterOnChildren(QObject *filter) override;
    void setNodeName(const QString &nodeName) override;
    void setNamespace(const QString &nameSpace) override;
    void setSessionID(const QString &sessionId) override;

    // The table's font, which the frame takes too (and with it the bars and their widgets).
    void setTableFont(const QFont &font);
    ZAVTableView *getTableView() const;

    // Rebuilds the tool bar and the table menu from the table's bound button area and context menu.
    void updateToolBar();
    // A separator and the given actions at the end of the tool bar, as icon-only buttons.
    void addToolBarActions(const QList<QAction *> &actions);

    QToolBar *getToolBar() const;
    QStatusBar *getStatusBar() const;
    SearchLineEdit *getSearchLine() const;
    QLabel *getRowCountLabel() const;
    QMenu *getTableMenu() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void updateStatusBarMessage(int count = -1, bool loadingStopped = false);
    // Forward, or backward while Shift is held.
    void search();
    // Forward unless direction is 0.
    void search(int direction);

private:
    class Private;
    std::unique_ptr<Private> d;
};
