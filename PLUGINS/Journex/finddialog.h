#pragma once
// The log viewer's find bar: a search field, previous and next, case and whole words. It only
// emits what to find; the log view searches.

#include <QTextDocument>
#include <QToolBar>

class QAction;
class QCheckBox;
class QLineEdit;

class FindDialog : public QToolBar
{
    Q_OBJECT

public:
    explicit FindDialog(QWidget *parent = nullptr);
    ~FindDialog() override;

    QTextDocument::FindFlags flags() const;
    QLineEdit *searchField() const;

signals:
    void findText(QString text, QTextDocument::FindFlags flags);

public slots:
    void findNext();
    void findPrev();
    void setCaseSensitiv(bool on);
    void setWholeWords(bool on);

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QTextDocument::FindFlags mFlags;
    QLineEdit *mField = nullptr;
    QAction *mSearch = nullptr;
    QAction *mNext = nullptr;
    QAction *mPrevious = nullptr;
    QCheckBox *mCase = nullptr;
    QCheckBox *mWholeWords = nullptr;
};
