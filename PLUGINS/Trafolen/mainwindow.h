#pragma once
// The transport control's one window: the sheet's view, a status bar with company, quadrant and
// the progress of a calculation, the editing dialogs (made once and kept), and the menus the
// loader puts into its own frame. Its commands choose company, quadrant and background, open the
// dialogs, filter the sheet by transport mean, reload and run the route-matrix calculation.

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class ChooseCompanyDialog;
class ChooseQuadrantDialog;
class MultiSelectionDialog;
class QEvent;
class QLabel;
class QMenu;
class QProgressBar;
class QStatusBar;
class Sheet;
class TLSManagementDialog;
class TransportMeanDialog;
class View;

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void setupLayout();
    QList<QPointer<QMenu>> createMenus();
    QStatusBar *statusBar() const;

    View *view() const { return mView; }
    Sheet *sheet() const { return mSheet; }
    TLSManagementDialog *managementDialog() const { return mManagementDialog; }
    MultiSelectionDialog *multiSelectionDialog() const { return mMultiSelectionDialog; }
    ChooseCompanyDialog *companyChooser() const { return mCompanyChooser; }
    ChooseQuadrantDialog *quadrantChooser() const { return mQuadrantChooser; }
    TransportMeanDialog *transportMeanDialog() const { return mTransportMeanDialog; }
    QProgressBar *busyBar() const { return mBusyBar; }
    QProgressBar *iterationBar() const { return mIterationBar; }
    QLabel *calculationLabel() const { return mCalculationLabel; }
    QLabel *statusLabel() const { return mStatusLabel; }

    // The system's title in the calculation log and the window.
    static QString systemTitle() { return QStringLiteral("Transport Control System"); }

public slots:
    void updateSheet();
    void chooseCompany();
    void setParentsSize();
    void tlsManagement();
    void chooseQuadrant();
    void chooseBackgroundImage();
    void removeBackgroundImage();
    void symbolsDescription();
    void openConfig();
    void exit();
    void showByTransportMeans();
    void startCalculation();
    void reloadDatabase();
    void updateStatusBar();
    void updateAlgorithmenProgressBarValue(int value);
    void setAlgorithmenProgressBarMinMaxValue(int minimum, int maximum);

signals:
    // After each run of the calculation, with the means calculated and those whose writing failed.
    void calculationFinished(const QStringList &means, const QStringList &failedWrites);
    // A run stopped before its end because the session ends (not emitted when the window went).
    void calculationStopped();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    QMenu *newMenu(const char *id);
    QAction *newAction(QMenu *menu, const char *id, const QObject *receiver, const char *slot);

    View *mView = nullptr;
    Sheet *mSheet = nullptr;
    TLSManagementDialog *mManagementDialog = nullptr;
    MultiSelectionDialog *mMultiSelectionDialog = nullptr;
    ChooseCompanyDialog *mCompanyChooser = nullptr;
    ChooseQuadrantDialog *mQuadrantChooser = nullptr;
    TransportMeanDialog *mTransportMeanDialog = nullptr;
    QProgressBar *mBusyBar = nullptr;
    QProgressBar *mIterationBar = nullptr;
    QLabel *mCalculationLabel = nullptr;
    QLabel *mStatusLabel = nullptr;
};
