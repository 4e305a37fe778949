#pragma once
// The search tool bar of the host's main window (ZAVWindowTemplate). It searches a text through
// what the user sees in the current sub-window: widgets that declare themselves searchable, text
// items of graphics scenes, and the extra search objects a plug-in lists in its WidgetStorage.
// Each step goes to the next (or previous) hit, wrapping around the targets.
//
// Search protocol of a widget: the dynamic property "searchAllowed" true, and the invokable
// methods "initializeFindText(bool forward)" and "bool findText(const QString &, bool forward,
// bool &keep)"; optionally "cleanUpSearchResults()". findText sets keep when the widget shows
// its hit itself and wants to be asked again; otherwise the bar marks the whole widget.

#include "zavwndmod_export.h"

#include <QList>
#include <QPointer>
#include <QToolBar>

class QLineEdit;
class QMenu;
class SearchGraphicsEffect;
class ZAVWindowTemplate;

class ZAVWNDMOD_EXPORT SearchToolBar : public QToolBar
{
    Q_OBJECT

public:
    // parent is the main window the bar belongs to.
    explicit SearchToolBar(QWidget *parent);
    ~SearchToolBar() override;

    QLineEdit *getSearchField() const;
    QList<QPointer<QObject>> getTargets() const;
    int getCurrent() const;
    QAction *getSelectAction() const;
    QMenu *getWidgetMenu() const;

public slots:
    void requestSearch();
    void clear();
    void setSearchString(QString text);
    void previousSearch();
    void nextSearch(bool keep);
    void nextSearch();
    void fillSearchWidgetMenu();
    void slotToggleSearchPolicy();

protected:
    void changeEvent(QEvent *event) override;

private:
    bool updateSearchTargets();
    void loadSearchObjects();
    void removeSearchHighlights();
    void performSearch();
    bool searchInWidget();
    bool searchInTextItem();
    SearchGraphicsEffect *createSearchEffect() const;

    ZAVWindowTemplate *mMainWindow = nullptr;
    QAction *mPreviousAction = nullptr;
    QAction *mNextAction = nullptr;
    QAction *mSelectAction = nullptr;
    QMenu *mWidgetMenu = nullptr;
    QLineEdit *mSearchField = nullptr;
    QList<QPointer<QObject>> mTargets;
    QList<QPointer<QObject>> mSearchObjects;
    QString mSearchText;
    bool mStay = false;
    bool mBackwards = false;
    int mCurrent = 0;
};
