#pragma once
// The small modal list in which the user picks one print manager or one print session from the
// host's answer to a lookup: a row per entry (name and description); the name of the current
// row is the choice. The caller runs it and reads getSelectedValue only after an accept.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QTableWidget;

class SelectionDialogForm
{
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *labelErrorMsg = nullptr;
    QTableWidget *tableSelection = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

class SelectionDialog : public QDialog
{
    Q_OBJECT

public:
    // kind: 0 print managers, 2 print sessions (other values give no kind-specific texts);
    // answer: the host's document as it came; message: shown above the list, hidden when empty.
    SelectionDialog(int kind, const QByteArray &answer, const QString &message, QWidget *parent = nullptr);
    ~SelectionDialog() override;

    QString getSelectedValue() const;
    const SelectionDialogForm &form() const { return *mForm; }

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void fillTable(QByteArray answer);
    void saveSelectedValue(int currentRow, int currentColumn, int previousRow, int previousColumn);

private:
    QString noEntriesText() const;

    SelectionDialogForm *mForm;
    int mKind;
    QString mMessage;
    bool mNoEntries = false;
    QString mSelectedValue;
};
