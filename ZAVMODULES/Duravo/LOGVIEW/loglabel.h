#pragma once
// The message text of the log indicator: a label that elides its text to its width and
// reports clicks. Internal to the library.

#include <QLabel>

class LogLabel : public QLabel
{
    Q_OBJECT

public:
    explicit LogLabel(QWidget *parent = nullptr);

    // Switching on takes the current text as the full text; switching off shows it whole.
    void setElide(bool on);
    bool getElide() const;
    // With eliding on, keeps the full text and shows it cut to the contents width.
    void setText(const QString &text);
    QString getFullText() const;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showElided();

    QString mFullText;
    bool mElide = false;
    Qt::TextElideMode mElideMode = Qt::ElideRight;
};
