#pragma once
// The grid of square cells ("layout" "uniformGrid"): a grid layout whose height follows its width,
// so that every cell is as high as it is wide.

#include "zavwidgetparser_export.h"

#include "zavgridlayout.h"

class ZAVWIDGETPARSER_EXPORT ZAVUniformGridLayout : public ZAVGridLayout
{
    Q_OBJECT

public:
    ZAVUniformGridLayout(const QXmlAttributes &attributes, QWidget *container);
    ~ZAVUniformGridLayout() override;

    bool hasHeightForWidth() const override;
    // Square cells of (width - spacings - side margins) / columns.
    int heightForWidth(int width) const override;
};
