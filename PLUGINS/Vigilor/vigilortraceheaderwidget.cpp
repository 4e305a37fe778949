/*
 * Builds a strip of labels that shows the log levels, time span and filter text of one filter
 * configuration. The constructor creates all labels first, then retranslate() and showConf() fill
 * them. The configuration is read just that once and not kept, so another one needs a new widget.
 */
#include "vigilortraceheaderwidget.h"

#include "duravo.h"
#include "vigilorfilterconf.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QSpacerItem>
#include <QStyleOption>
#include <QVBoxLayout>

// Holds plain pointers to the child widgets and layouts. Qt's parent relation owns those, so
// destroying the Form frees only the struct.
struct VigilorTraceHeaderWidget::Form
{
    QVBoxLayout *verticalLayout = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *icons[5] = {};
    QLabel *iconTexts[5] = {};
    QLabel *lbTimerPeriod = nullptr;
    QLabel *lblFilterTextDescription = nullptr;
    QLabel *lbFilterText = nullptr;
};

VigilorTraceHeaderWidget::VigilorTraceHeaderWidget(const VigilorFilterConf &conf, QWidget *parent)
    : QWidget(parent, Qt::WindowFlags())
    , ui(std::make_unique<Form>())
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VigilorTraceHeaderWidget"));
    resize(493, 40);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    setStyleSheet(QStringLiteral("background: #b7b7b7;"));
    ui->verticalLayout = new QVBoxLayout(this);
    ui->verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    ui->verticalLayout->setSpacing(0);
    ui->verticalLayout->setContentsMargins(0, 3, 0, 3);
    ui->gridLayout = new QGridLayout();
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->gridLayout->setHorizontalSpacing(6);
    ui->gridLayout->setVerticalSpacing(0);
    // Each level takes one grid column, with the icon in row 0 and the name below it in row 1. All
    // five pairs are created; those that showConf() doesn't need stay empty.
    for (int i = 0; i < 5; ++i) {
        ui->icons[i] = new QLabel(this);
        ui->icons[i]->setObjectName(QStringLiteral("lbIcon%1").arg(i + 1));
        ui->icons[i]->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
        ui->icons[i]->setAlignment(Qt::AlignCenter);
        ui->gridLayout->addWidget(ui->icons[i], 0, i);
        ui->iconTexts[i] = new QLabel(this);
        ui->iconTexts[i]->setObjectName(QStringLiteral("lbIconText%1").arg(i + 1));
        ui->iconTexts[i]->setAlignment(Qt::AlignCenter);
        ui->gridLayout->addWidget(ui->iconTexts[i], 1, i);
    }
    ui->lbTimerPeriod = new QLabel(this);
    ui->lbTimerPeriod->setObjectName(QStringLiteral("lbTimerPeriod"));
    ui->lbTimerPeriod->setStyleSheet(QStringLiteral("background: white; padding: 3px;"));
    ui->lbTimerPeriod->setFrameShape(QFrame::WinPanel);
    ui->lbTimerPeriod->setFrameShadow(QFrame::Sunken);
    // The period and filter labels span both rows, which centres them beside the icon and name
    // pairs.
    ui->gridLayout->addWidget(ui->lbTimerPeriod, 0, 5, 2, 1);
    ui->gridLayout->addItem(new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 6, 2, 1);
    ui->lblFilterTextDescription = new QLabel(this);
    ui->lblFilterTextDescription->setObjectName(QStringLiteral("lblFilterTextDescription"));
    ui->gridLayout->addWidget(ui->lblFilterTextDescription, 0, 7, 2, 1);
    ui->lbFilterText = new QLabel(this);
    ui->lbFilterText->setObjectName(QStringLiteral("lbFilterText"));
    ui->lbFilterText->setStyleSheet(QStringLiteral("background: white; padding: 3px; max-width: 150px;"));
    ui->lbFilterText->setFrameShape(QFrame::WinPanel);
    ui->lbFilterText->setFrameShadow(QFrame::Sunken);
    // The filter text comes from the user or the server's navigation: never rich text.
    ui->lbFilterText->setTextFormat(Qt::PlainText);
    ui->gridLayout->addWidget(ui->lbFilterText, 0, 8, 2, 1);
    // The huge expanding spacer soaks up the spare width and so keeps the other columns together
    // at the left.
    ui->gridLayout->addItem(new QSpacerItem(100000, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 9, 2, 1);
    ui->verticalLayout->addLayout(ui->gridLayout);
    // Both calls write into the labels, so they have to follow the creation of all of them.
    retranslate();
    showConf(conf);
}

// Defined here because unique_ptr needs the complete Form to delete it, and the header only
// declares that type.
VigilorTraceHeaderWidget::~VigilorTraceHeaderWidget() = default;

VigilorTraceHeaderWidget *VigilorTraceHeaderWidget::createHeader(const VigilorFilterConf &conf, QWidget *parent)
{
    // The parent owns the header; with a null parent the caller does.
    return new VigilorTraceHeaderWidget(conf, parent);
}

void VigilorTraceHeaderWidget::retranslate()
{
    setWindowTitle(QStringLiteral("Form"));
    ui->lblFilterTextDescription->setText(tr("Filtertext:"));
}

void VigilorTraceHeaderWidget::showConf(const VigilorFilterConf &conf)
{
    // The order of this table is the order on screen. Its five entries match the five label pairs,
    // so another level needs larger arrays in Form and a shift of the grid columns from 5 onwards.
    static const struct
    {
        int bit;
        const char *icon;
        const char *name;
    } levels[] = {{VigilorFilterConf::Fatal, "log_fatal.png", "Fatal"},
                  {VigilorFilterConf::Error, "log_error.png", "Error"},
                  {VigilorFilterConf::Warning, "log_warning.png", "Warning"},
                  {VigilorFilterConf::Information, "log_info.png", "Information"},
                  {VigilorFilterConf::Debug, "log_debug.png", "Debug"}};
    // Counts the levels shown, not the levels tested, so there are no gaps: with only Error and
    // Debug set, Error fills pair 0 and Debug pair 1.
    int pair = 0;
    for (const auto &level : levels) {
        if (!(conf.getLogLevels() & level.bit))
            continue;
        const QIcon icon = GetDuravo()->createIcon(QLatin1String(level.icon), QString());
        ui->icons[pair]->setPixmap(icon.pixmap(QSize(32, 32), QIcon::Normal, QIcon::Off));
        ui->iconTexts[pair]->setText(QLatin1String(level.name));
        ++pair;
    }
    const auto range = conf.getTimeRange();
    const QLocale locale = QLocale::system();
    // An open-ended period shows a translated text in place of its end time; dates follow the
    // system's locale, not the application's language.
    const QString end = conf.isNow() ? tr("PGM3417") : locale.toString(range.second, QLocale::ShortFormat);
    ui->lbTimerPeriod->setText(locale.toString(range.first, QLocale::ShortFormat) + QStringLiteral(" - ") + end);
    if (!conf.getFilterText().isEmpty()) {
        ui->lbFilterText->setText(conf.getFilterText());
    } else {
        // With no filter text both labels stay in the grid, but their size hints stop counting, so
        // the layout reserves no width for them.
        ui->lbFilterText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        ui->lblFilterTextDescription->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
}

void VigilorTraceHeaderWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass doesn't paint a style sheet background by itself; without this call the
    // grey would be missing.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void VigilorTraceHeaderWidget::changeEvent(QEvent *event)
{
    // Qt sends this event when a translator is installed or removed. The base class still receives
    // it afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
