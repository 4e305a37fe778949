// The parts of a display telegram of 3,000 objects (a user profile and the runtime information in
// front of the objects, a dynamic display behind them), read as the GUI session reads them, with
// a handler behind that keeps nothing (the object parser's share is the same either way):
// - the session's way now: the runtime information, the user profile and the dynamic display cut
//   out of the bytes (ZAVXml::getRawXmlElementPart, XSLModule::getXmlAttribute), the display's key
//   found in the bytes (DynamicDisplay::displayKeyOf), then one reading of the telegram with the
//   dynamic display kept from the handler behind (ZAVTelegramParts);
// - as at 3c2dfc8 (frozen copy in reference/): the runtime information and the dynamic display
//   cut out of the text by searching their tags, the dynamic display cut out of the text that is
//   read, the user profile kept by a handler in front.
// Both give the same parts (checked before the run; the user profile compared as the bytes the
// reference's reading met). The same for a telegram without any part
// (the second argument 0).

#include "pairratios.h"
#include "reference/telegramcut_3c2dfc8.h"

#include "dynamicdisplay.h"
#include "xslmodule.h"
#include "zavtelegramparts.h"
#include "zavxml.h"
#include "zavxmlreader.h"

#include <QCoreApplication>
#include <QXmlDefaultHandler>

#include <cstdlib>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

QByteArray telegram(int objects, bool parts)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                      "<SubDisplay Name=\"D\" dds=\"LGDSP001\" fmt=\"F9\" user=\"USER\">";
    if (parts)
        text += "<USRPRF><Table name=\"T1\"><Column name=\"A\" width=\"80\"/></Table></USRPRF>"
                "<RUNTIMEINFO><dateFormatLong>TT.MM.JJJJ</dateFormatLong><dateFormatShort>TT.MM.JJ</dateFormatShort>"
                "<jobCharSet>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789&amp;</jobCharSet></RUNTIMEINFO>";
    text += "<Panel Name=\"P\" layout=\"v\">";
    for (int i = 0; i < objects; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += i % 2 ? "<LineEdit Name=\"E" + n + "\" fld=\"F" + n + "\" T=\"" + n + "\" sz=\"10\"/>"
                      : "<Label Name=\"L" + n + "\" T=\"Text " + n + "\"/>";
    }
    text += "</Panel>";
    if (parts)
        text += "<DynDisplay folder=\"USER\"><SubDisplay Name=\"D\"><DynamicPanel Name=\"DP\" insertBefore=\"P\" "
                "includeObject=\"P\"/></SubDisplay></DynDisplay>";
    return text + "</SubDisplay>";
}

struct Taken
{
    QString longFormat;
    QString allowed;
    QByteArray dynamic;
    QString folder;
    QByteArray profile;
};

QByteArray profileText(const QDomDocument &profile)
{
    QString text;
    QTextStream stream(&text);
    if (!profile.isNull())
        profile.documentElement().save(stream, -1);
    stream.flush();
    return text.toUtf8();
}

QByteArray rawPart(const QByteArray &data, const char *name, bool withTags, bool unescape = false)
{
    int position = 0;
    const QByteArray part = ZAVXml::getRawXmlElementPart(data, QLatin1String(name), position, withTags, unescape);
    return position < 0 ? QByteArray() : part;
}

Taken takenWhileRead(const QByteArray &text)
{
    Taken taken;
    // As the session asks with its client-side transformation on.
    if (text.contains("<DataOut"))
        std::abort();
    taken.profile = rawPart(text, "USRPRF", true);
    const QByteArray info = rawPart(text, "RUNTIMEINFO", true);
    if (!info.isEmpty()) {
        taken.longFormat = QString::fromUtf8(rawPart(info, "dateFormatLong", false, true));
        taken.allowed = QString::fromUtf8(rawPart(info, "jobCharSet", false, true) + '\n');
    }
    if (text.contains("<DynDisplay")) {
        const QByteArray element = rawPart(text, "DynDisplay", true);
        int position = 0;
        const QByteArray folder = XSLModule::getXmlAttribute(element, QStringLiteral("folder"), position);
        taken.folder = position < 0 ? QString() : QString::fromUtf8(folder);
        taken.dynamic = rawPart(text, "DynDisplay", false);
    }
    benchmark::DoNotOptimize(DynamicDisplay::displayKeyOf(text).displayFileName);
    QXmlDefaultHandler next;
    ZAVTelegramParts parts(&next);
    parts.take(QStringLiteral("DynDisplay"), ZAVTelegramParts::Hidden);
    if (!ZAVXmlReader::read(&parts, text))
        std::abort();
    return taken;
}

Taken cutFromTheText(const QByteArray &text)
{
    using namespace TelegramCut3c2dfc8;
    Taken taken;
    const QByteArray info = rawElement(text, QStringLiteral("RUNTIMEINFO"));
    if (!info.isEmpty()) {
        taken.longFormat = resolveEntities(QString::fromUtf8(rawContent(info, QStringLiteral("dateFormatLong"))));
        int offset = 0;
        QByteArray chars = textCut(info, QStringLiteral("jobCharSet"), offset, false, true);
        if (offset < 0)
            chars.clear();
        taken.allowed = QString::fromUtf8(chars + '\n');
    }
    QByteArray element;
    if (text.contains("<DynDisplay")) {
        element = rawElement(text, QStringLiteral("DynDisplay"));
        int position = 0;
        const QByteArray folder = attributeOf(element, QStringLiteral("folder"), position);
        taken.folder = position < 0 ? QString() : QString::fromUtf8(folder);
        taken.dynamic = rawContent(text, QStringLiteral("DynDisplay"));
    }
    QXmlDefaultHandler next;
    TelegramHandler handler(&next);
    if (!ZAVXmlReader::read(&handler, withoutDynamicDisplay(text, element)))
        std::abort();
    taken.profile = profileText(handler.profile());
    return taken;
}

void BM_TelegramParts_Taken(benchmark::State &state)
{
    const QByteArray text = telegram(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(takenWhileRead(text).allowed.size());
}

void BM_TelegramParts_TextCut(benchmark::State &state)
{
    const QByteArray text = telegram(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(cutFromTheText(text).allowed.size());
}

} // namespace

BENCHMARK(BM_TelegramParts_Taken)->Args({3000, 1})->Args({3000, 0})->Unit(benchmark::kMicrosecond)->Repetitions(9);
BENCHMARK(BM_TelegramParts_TextCut)->Args({3000, 1})->Args({3000, 0})->Unit(benchmark::kMicrosecond)->Repetitions(9);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (bool parts : {true, false}) {
        const QByteArray text = telegram(3000, parts);
        const Taken a = takenWhileRead(text);
        const Taken b = cutFromTheText(text);
        const QByteArray profile = TelegramCut3c2dfc8::rawElement(text, QStringLiteral("USRPRF"));
        QDomDocument read;
        if (!profile.isEmpty() && !read.setContent(profile))
            return 1;
        if (a.longFormat != b.longFormat || a.allowed != b.allowed || a.dynamic != b.dynamic || a.folder != b.folder
            || a.profile != profile || profileText(read) != b.profile) {
            fprintf(stderr, "the two ways give different parts\n");
            return 1;
        }
    }
    return BenchPairs::run(argc, argv, {{"BM_TelegramParts_Taken", "BM_TelegramParts_TextCut", ""}});
}

QT_WARNING_POP
