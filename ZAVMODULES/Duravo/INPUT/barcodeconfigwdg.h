#pragma once
// The settings panel of the scanner rules: a switch for barcode recognition, prefix and suffix,
// and an ordered table of search/replace rules. The GUI session's settings dialog embeds it and
// loads and stores its values ("Misc/LineEdit/FieldExit", "Misc/LineEdit/BarcodeStart",
// "Misc/LineEdit/FieldExitChar", "Misc/LineEdit/BarcodeReplace"); the panel itself touches no
// settings and leaves the notation of the values to the keyboard buffer.

#include "duravo_export.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

class QAction;
class QStandardItemModel;
namespace Ui {
class BarcodeConfigWdg;
}

class DURAVO_EXPORT BarcodeConfigWdg : public QWidget
{
    Q_OBJECT

public:
    explicit BarcodeConfigWdg(QWidget *parent = nullptr);
    ~BarcodeConfigWdg() override;

    bool isBarcodeConfigEnabled() const;
    void setBarcodeConfigEnabled(bool enabled);
    QString getPrefixConfiguration() const;
    void setPrefixConfiguration(const QString &prefix);
    QString getSuffixConfiguration() const;
    void setSuffixConfiguration(const QString &suffix);
    // "search#SEP#replace#SEP#" per row, in priority order; empty without rows.
    QString getRuleConfiguration() const;
    // Fills an empty table only, so loading twice does not duplicate the rules.
    void setRuleConfiguration(const QString &rules);
    QList<QPair<QString, QString>> convertToPairList(const QString &text);

private slots:
    void slotAddActionTriggered();
    void slotRemoveActionTriggered();
    void slotPrioUpActionTriggered();
    void slotPrioDownActionTriggered();
    void slotItemSelectionChanged();
    void on_SuffixPrefixCheckBox_toggled(bool on);
    void slotOnPrefixSuffixChanged();

private:
    void selectRow(int row);
    void swapWithRow(int neighbour);
    void connectSelectionHandler(bool connectIt);

    Ui::BarcodeConfigWdg *ui;
    QPointer<QStandardItemModel> model;
    QAction *actionAdd;
    QAction *actionRemove;
    QAction *actionPrioUp;
    QAction *actionPrioDown;
};
