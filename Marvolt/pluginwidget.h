#pragma once
// One row of the update display: component name, installed version, the box of versions to
// choose from (keep, update, go back), a small progress bar and a status line.

#include <QWidget>

class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;

// The designer-style form of a row.
class Ui_PluginWidget
{
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *lbPluginName = nullptr;
    QLabel *lbCurrentVersion = nullptr;
    QComboBox *cmbAvailableVersions = nullptr;
    QProgressBar *probarUpdateState = nullptr;
    QLabel *lbStatusText = nullptr;

    void setupUi(QWidget *form);
};

class PluginWidget : public QWidget
{
    Q_OBJECT

public:
    // Stored with each item of the version box under Qt::UserRole.
    enum VersionChoice { ChoiceKeep = 0, ChoiceUpdate = 1, ChoiceDowngrade = 2, ChoiceBlocked = 3 };

    explicit PluginWidget(QWidget *parent = nullptr);
    ~PluginWidget() override;

    void setUpdateVersion(const QString &version, bool mandatory, bool possible);
    void setDowngradeVersion(const QString &version, bool possible);
    int getSelectedVersion(QString &text) const;
    void resetSelection();

    Ui_PluginWidget *ui() const { return mUi; }

    bool eventFilter(QObject *object, QEvent *event) override;

public slots:
    void slotUpdateInfoText(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui_PluginWidget *mUi;
};
