#pragma once
// The dialog that lists a profile's further servers (help wiki, analytics portal, the two
// log-collector servers) from the profile page and lets the user override an address with an
// own entry. OK hands the rows back to the profile page; nothing is stored before the page saves.

#include <QDialog>
#include <QItemDelegate>

class NewProfilePage;
class QDialogButtonBox;
class QGridLayout;
class QTableWidget;
class QTableWidgetItem;

// The classic item delegate, unchanged.
class ItemDelegateExt : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ItemDelegateExt(QObject *parent = nullptr);
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};

class FurtherServerPage : public QDialog
{
    Q_OBJECT

public:
    FurtherServerPage(NewProfilePage *profilePage, Qt::WindowFlags flags);
    ~FurtherServerPage() override;

    QGridLayout *gridLayout = nullptr;
    QTableWidget *mTableWidget = nullptr;
    QDialogButtonBox *mButtonBox = nullptr;

public slots:
    void saveServerSettings();
    void editColumnEditableStates(QTableWidgetItem *item);
    void resizeColumnToContentSlot(QTableWidgetItem *item);

private:
    NewProfilePage *mProfilePage;
};
