/*
 * Chooses the sink that plays sounds: the installed one from an atomic pointer or, while that is
 * null, a shared default made on first use.
 */
#include "beepsink.h"

#include <QApplication>

#include <atomic>

namespace {

class ApplicationBeep : public BeepSink
{
public:
    void play(int) override
    {
        // The bell needs the GUI application; console programs stay silent.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::beep();
    }
};

ApplicationBeep &defaultSink()
{
    static ApplicationBeep sink;
    return sink;
}

// Not owned: an installed sink must outlive its use here.
std::atomic<BeepSink *> sInstalled{nullptr};

} // namespace

BeepSink::~BeepSink() = default;

BeepSink *BeepSink::current()
{
    BeepSink *sink = sInstalled.load();
    return sink ? sink : &defaultSink();
}

void BeepSink::setCurrent(BeepSink *sink)
{
    sInstalled.store(sink);
}
