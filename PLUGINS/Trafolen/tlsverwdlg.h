#pragma once
// The base of the transport network's editing and choice dialogs: the form is filled from the
// model on every show and, unless switched off, every line edit, table and group box is emptied
// or enabled again on hide; all tables look alike; failures go to one error box; two helpers
// colour table cells.

#include <QDialog>
#include <QList>
#include <QString>

class QBrush;
class QDialogButtonBox;
class QHideEvent;
class QShowEvent;
class QTableWidget;
class QPoint;
class TLSDataStore;

class TLSVerwDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TLSVerwDlg(QWidget *parent = nullptr);
    ~TLSVerwDlg() override;

    void setResetOnHide(bool on) { mResetOnHide = on; }
    bool resetOnHide() const { return mResetOnHide; }
    // The modal error box of the dialogs (title KRT2053, one Ok button).
    void showCritical(const QString &text);
    // Every cell of every table back to white.
    void clearTableColours();
    // Cells of the table whose text is exactly text turn green.
    void markItems(const QString &text, QTableWidget *table);

public slots:
    virtual void fillFromModel() = 0;

signals:
    void sheetUpdateRequest();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resetInputs();
    void styleTables();
    TLSDataStore *dataStore() const { return mDataStore; }
    // Form pieces of the small dialogs: Ok and Cancel wired to accept and reject; a table of one
    // choice whose double click accepts; header labels from text ids.
    static QDialogButtonBox *createOkCancel(QDialog *dialog);
    static QTableWidget *createChoiceTable(QDialog *dialog, const QString &name, int columns);
    static void setHeaderIds(QTableWidget *table, const char *context, const QList<const char *> &ids);

private:
    static void paint(QTableWidget *table, const QList<QPoint> &cells, const QBrush &brush);

    TLSDataStore *mDataStore;
    bool mResetOnHide = true;
};
