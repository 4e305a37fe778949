#pragma once
// The read-only view of the current company's transport means: the master values of the chosen
// mean and its packing items. Nothing in it can be changed; it reads the loaded model only.

#include "tlsverwdlg.h"

#include <memory>

class QComboBox;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TransportMean;

class TransportMeanDialog : public TLSVerwDlg
{
    Q_OBJECT

public:
    explicit TransportMeanDialog(QWidget *parent = nullptr);
    ~TransportMeanDialog() override;

public slots:
    void fillFromModel() override;
    void transportMeanChanged(const QString &key);

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildForm();
    void retranslate();
    void showTransportMean(const TransportMean *mean);

    struct Private;
    const std::unique_ptr<Private> d;
};
