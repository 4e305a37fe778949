#pragma once
// The profile tree of the start centre's window: a top-level row per profile, a row per plug-in
// below it. It builds the rows, rebuilds them after every change it makes, and deletes or
// creates profiles and plug-ins on request of a row or of the window. There is one tree per
// process (instance).

#include <QPointer>
#include <QTreeWidget>

class RowElement;

class MainCtrlDlg : public QTreeWidget
{
    Q_OBJECT

public:
    explicit MainCtrlDlg(QWidget *parent = nullptr);
    ~MainCtrlDlg() override;

    // Fills the empty tree: the profiles in their order, each followed by its plug-ins.
    void buildProfileView();
    // Gives the first row the focus, when there is one.
    void focusFirstRow();

    static QPointer<MainCtrlDlg> instance;

public slots:
    void deleteProfile(RowElement *row);
    void deletePlugin(RowElement *row);
    void createNewProfile();
    void createNewPlugin(RowElement *row);
    void enableRowElementInteraction();
    void disableRowElementInteraction();
    void refreshProfileView();
};
