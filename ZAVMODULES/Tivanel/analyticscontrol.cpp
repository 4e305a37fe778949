/*
 * Supplies the control that a Tivanel embeds: make() consults the factory last stored by
 * setFactory(), so a replacement affects only widgets constructed afterwards.
 */
#include "analyticscontrol.h"

namespace {

// No analytics control can be created on this platform.
class UnavailableAnalyticsControl : public AnalyticsControl
{
public:
    explicit UnavailableAnalyticsControl(QWidget *parent) : AnalyticsControl(parent) {}
    bool create(const QString &) override { return false; }
    AnalyticsDocument *openDocument(const QString &, const QString &, const QString &) override { return nullptr; }
    bool hasOpenDocument() override { return false; }
    AnalyticsDocument *activeDocument() override { return nullptr; }
};

// The function-local static is built on first use, so setFactory() works even during another
// source file's static initialization.
AnalyticsControl::Factory &factory()
{
    static AnalyticsControl::Factory f;
    return f;
}

} // namespace

const char *const AnalyticsControl::ClassId = "{ec8a1d2c-c4f4-4947-a280-759e06f53972}";

AnalyticsDocument::~AnalyticsDocument() = default;

AnalyticsControl::AnalyticsControl(QWidget *parent) : QWidget(parent) {}

AnalyticsControl::~AnalyticsControl() = default;

void AnalyticsControl::setFactory(Factory f)
{
    factory() = std::move(f);
}

AnalyticsControl *AnalyticsControl::make(QWidget *parent)
{
    if (factory())
        return factory()(parent);
    // Not null: Tivanel learns that there is no control when create() returns false, and then
    // deletes this object.
    return new UnavailableAnalyticsControl(parent);
}
