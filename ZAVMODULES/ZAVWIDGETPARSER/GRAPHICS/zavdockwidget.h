#pragma once
// A dock building block for the windows of the GUI-session plug-in: its title bar is a tool bar
// (search toggle, title label, help, dock out, close), its body starts with a search line, and it
// knows the help-wiki page that belongs to it. The help button emits startHelp with the page's
// address; the window that owns the dock decides how to show it. The search hooks are virtual
// and do nothing here; docks with searchable content override them.

#include "zavwidgetparser_export.h"
#include "zavtreemodeltypes.h"

#include <QDockWidget>
#include <QUrl>

class QAction;
class QLabel;
class QToolBar;
class QVBoxLayout;
class SearchLineEdit;
class ZAVConfig;

class ZAVWIDGETPARSER_EXPORT ZAVDockWidget : public QDockWidget
{
    Q_OBJECT
    Q_PROPERTY(bool searchAllowed MEMBER mSearchAllowed)
    Q_PROPERTY(bool stayOnNextSearch MEMBER mStayOnNextSearch)

public:
    ZAVDockWidget(const QString &title, ZAVConfig *settings, QWidget *parent, const QString &helpPage,
                  Qt::WindowFlags flags = Qt::WindowFlags());
    ~ZAVDockWidget() override;

    void setTitle(const QString &title);
    QString title() const;

    // Append to the title tool bar; null is ignored (and returned).
    QWidget *addToolBarWidget(QWidget *widget);
    QAction *addToolBarAction(QAction *action);
    QAction *addToolBarSeparator();
    // Put before the tool bar's first item (appended to an empty tool bar).
    QWidget *insertToolBarWidget(QWidget *widget);
    QAction *insertToolBarAction(QAction *action);
    QAction *insertToolBarSeparator();

    // Base "Server/KRTWIKI/Path", else "Help/WikiUrl", with one "/" at its end, followed by
    // "deu/doku.php?id=<pageId>&do=export_html".
    QString buildHelpUrl(const QString &pageId) const;
    QUrl getHelpUrl() const;

    QToolBar *getToolBar() const;
    SearchLineEdit *getSearchLine() const;
    QAction *getSearchAction() const;
    QAction *getHelpAction() const;
    QAction *getDockOutAction() const;
    QAction *getCloseAction() const;
    QVBoxLayout *getBodyLayout() const;

    virtual void resetSearchFlags();

signals:
    void startHelp(QUrl url);

public slots:
    virtual void initializeFindText(bool forward);
    virtual bool findText(const QString &text, bool forward, bool &keep);
    virtual void cleanUpSearchResults();
    // The designer's rights changed; a plain dock has nothing to enable or hide.
    virtual void slotReceivedNewAuthorityState(ZAVTreeModelTypes::AuthorityStates states);
    void dockOut();
    void setSearchlineVisible(bool visible);
    void slotStartHelp();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createUi();

    QToolBar *mToolBar = nullptr;
    QLabel *mTitleLabel = nullptr;
    QAction *mDockOutAction = nullptr;
    QAction *mCloseAction = nullptr;
    QAction *mSearchAction = nullptr;
    QWidget *mBody = nullptr;
    QVBoxLayout *mBodyLayout = nullptr;
    SearchLineEdit *mSearchLine = nullptr;
    QAction *mHelpAction = nullptr;
    QUrl mHelpUrl;
    ZAVConfig *mSettings = nullptr;
    bool mSearchAllowed = false;
    bool mStayOnNextSearch = false;
};
