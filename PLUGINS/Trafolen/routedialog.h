#pragma once
// Edits a route and its reverse route side by side: description, active flag, rating, offset,
// length and the transport-mean entries of each direction. Arrow buttons copy one side's values
// to the other, a copy button per side takes another route's values. Field values reach the
// model on Ok; entries change at once, and an entry's delete goes to the host at once.

#include "tlsverwdlg.h"

class AddTransportMDialog;
class CopyTableDialog;
class QCheckBox;
class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;
class Route;

class RouteDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit RouteDialog(QWidget *parent = nullptr);
    ~RouteDialog() override;

    void setRoute(Route *route);
    Route *route() const { return mRoute; }
    AddTransportMDialog *addTransportMDialog() const { return mAddTransportMDialog; }
    CopyTableDialog *copyTableDialog() const { return mCopyTableDialog; }

public slots:
    void fillFromModel() override;
    void accept() override;
    void addTransportM();
    void editTransportM();
    void delTransportM();
    void addTransportM2();
    void editTransportM2();
    void delTransportM2();
    void copyFromRoute();
    void copyToRoute();
    void copyRoute();
    void copyRoute2();

protected:
    // Showing does not fill: setRoute and the copies do.
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Side
    {
        QLabel *key;
        QLineEdit *description;
        QCheckBox *active;
        QLineEdit *rating;
        QLineEdit *offset;
        QLineEdit *length;
        QTableWidget *means;
        QPushButton *add;
        QPushButton *edit;
        QPushButton *del;
        QPushButton *copy;
        QList<QPair<QWidget *, const char *>> texts;
    };

    QWidget *buildSide(Side &side, bool right);
    void retranslate();
    void fillSide(const Side &side, Route *route);
    void writeSide(const Side &side, Route *route) const;
    bool activeSideRated(const Side &side) const;
    double readLength(const QLineEdit *edit) const;
    void fillTransportMeanTable(QTableWidget *table, Route *side = nullptr);
    void addTransportMeans();
    void editTransportMean(QTableWidget *table);
    void deleteTransportMean(QTableWidget *table);
    void copySide(const Side &from, const Side &to, Route *source, Route *target);
    void copyFromOtherRoute(Route *target);
    const Side &sideOf(Route *route) const;

    Route *mRoute = nullptr;
    Route *mCurrentRoute = nullptr;
    AddTransportMDialog *mAddTransportMDialog = nullptr;
    CopyTableDialog *mCopyTableDialog = nullptr;
    Side mLeft;
    Side mRight;
    QPushButton *mCopyTo;
    QPushButton *mCopyFrom;
};
