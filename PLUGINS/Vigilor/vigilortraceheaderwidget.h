#pragma once
// The grey strip above a trace page: one icon and name per requested log level, the time window
// and the filter text of the load that produced the page.

#include <QWidget>

#include <memory>

class QLabel;
class VigilorFilterConf;

class VigilorTraceHeaderWidget : public QWidget
{
    Q_OBJECT

public:
    VigilorTraceHeaderWidget(const VigilorFilterConf &conf, QWidget *parent = nullptr);
    ~VigilorTraceHeaderWidget() override;

    static VigilorTraceHeaderWidget *createHeader(const VigilorFilterConf &conf, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showConf(const VigilorFilterConf &conf);
    void retranslate();

    struct Form;
    std::unique_ptr<Form> ui;
};
