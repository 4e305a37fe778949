#pragma once
// Marks an input field whose content is invalid: the field as it is, with a red wavy line along
// its lower edge like a spelling mark.

#include <QColor>
#include <QGraphicsEffect>

class InvalidGraphicsEffect : public QGraphicsEffect
{
public:
    explicit InvalidGraphicsEffect(QObject *parent = nullptr);
    ~InvalidGraphicsEffect() override;

    void setColor(const QColor &color) { mColor = color; }
    QColor getColor() const { return mColor; }
    void setWidth(double width) { mWidth = width; }
    double getWidth() const { return mWidth; }

protected:
    void draw(QPainter *painter) override;

private:
    QColor mColor;
    double mWidth;
};
