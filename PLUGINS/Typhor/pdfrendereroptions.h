#pragma once
// Choice of the PDF print kit's renderer option flags for one print-manager instance: a table
// of the 24 flags with a check box each, starting from a given set or the kit's defaults (-1).

#include <QDialog>

class PdfPrintKit;
class QDialogButtonBox;
class QPushButton;
class QTableWidget;

class PDFRendererOptions : public QDialog
{
    Q_OBJECT
public:
    // kit: the kit whose defaults count (none: the CUPS kit); not owned.
    explicit PDFRendererOptions(int options, QWidget *parent = nullptr, PdfPrintKit *kit = nullptr);
    ~PDFRendererOptions() override;

    int getSettings();
    static int getDefaultOptions(PdfPrintKit *kit = nullptr);

    QTableWidget *tableWidget() const { return mTable; }
    QPushButton *resetButton() const { return mReset; }
    QDialogButtonBox *buttonBox() const { return mButtons; }

public slots:
    void applySettingsToWidget();
    void getSettingsFromWidget();
    void resetWidgetToDefault();

private:
    PdfPrintKit *mKit;
    int options;
    QTableWidget *mTable;
    QPushButton *mReset;
    QDialogButtonBox *mButtons;
};
