#pragma once
// The strip over the map that shows the information text and picture of the object last clicked.
// The host's text is shown as text: each part is escaped before the first is made bold.

#include <QPixmap>
#include <QWidget>

#include <memory>

class QLabel;
class MapInfoBarPrivate;

class MapInfoBar : public QWidget
{
    Q_OBJECT
public:
    explicit MapInfoBar(QWidget *parent = nullptr);
    ~MapInfoBar() override;

    QLabel *textLabel() const;
    QLabel *iconLabel() const;

public slots:
    // Parts of the text are separated by "|": the first is shown bold, each further one on a line
    // of its own.
    void slotShow(const QString &text, const QPixmap &pixmap);
    void slotShow(const QString &text);
    void slotHide();

private:
    const std::unique_ptr<MapInfoBarPrivate> d;
};
