// Duravo: memory figures, sounds, event names, dates and small text helpers.

#include "duravo.h"

#include "beepsink.h"
#include "logmodule.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <sys/resource.h>

#include <atomic>
#include <cmath>

namespace {

// Divisor for the "MB" figures in the reports, which therefore count 1048576 bytes each.
constexpr qint64 kMiB = 1048576;

// The last year of the two-digit-year window; the programs set it from their settings.
std::atomic<int> sTwoDigitYearMax{2049};

// One row of the table that convertEventTypeToString searches. The names carry no "QEvent::"
// because that function adds it.
struct EventName
{
    // A plain number, so the table does not depend on which enumerators the Qt in use still
    // declares.
    int type;
    const char *name;
};

// The names Qt 4.8 gave the event types; log lines and their readers keep using them.
const EventName kEventNames[] = {
    {0, "None"}, {1, "Timer"}, {2, "MouseButtonPress"}, {3, "MouseButtonRelease"}, {4, "MouseButtonDblClick"},
    {5, "MouseMove"}, {6, "KeyPress"}, {7, "KeyRelease"}, {8, "FocusIn"}, {9, "FocusOut"}, {10, "Enter"},
    {11, "Leave"}, {12, "Paint"}, {13, "Move"}, {14, "Resize"}, {15, "Create"}, {16, "Destroy"}, {17, "Show"},
    {18, "Hide"}, {19, "Close"}, {20, "Quit"}, {21, "ParentChange"}, {22, "ThreadChange"},
    {24, "WindowActivate"}, {25, "WindowDeactivate"}, {26, "ShowToParent"}, {27, "HideToParent"},
    {31, "Wheel"}, {33, "WindowTitleChange"}, {34, "WindowIconChange"}, {35, "ApplicationWindowIconChange"},
    {36, "ApplicationFontChange"}, {37, "ApplicationLayoutDirectionChange"}, {38, "ApplicationPaletteChange"},
    {39, "PaletteChange"}, {40, "Clipboard"}, {42, "Speech"}, {43, "MetaCall"}, {50, "SockAct"},
    {51, "ShortcutOverride"}, {52, "DeferredDelete"}, {60, "DragEnter"}, {61, "DragMove"}, {62, "DragLeave"},
    {63, "Drop"}, {64, "DragResponse"}, {68, "ChildAdded"}, {69, "ChildPolished"}, {71, "ChildRemoved"},
    {73, "ShowWindowRequest"}, {74, "PolishRequest"}, {75, "Polish"}, {76, "LayoutRequest"},
    {77, "UpdateRequest"}, {78, "UpdateLater"}, {79, "EmbeddingControl"}, {80, "ActivateControl"},
    {81, "DeactivateControl"}, {82, "ContextMenu"}, {83, "InputMethod"}, {86, "AccessibilityPrepare"},
    {87, "TabletMove"}, {88, "LocaleChange"}, {89, "LanguageChange"}, {90, "LayoutDirectionChange"},
    {91, "Style"}, {92, "TabletPress"}, {93, "TabletRelease"}, {94, "OkRequest"}, {95, "HelpRequest"},
    {96, "IconDrag"}, {97, "FontChange"}, {98, "EnabledChange"}, {99, "ActivationChange"},
    {100, "StyleChange"}, {101, "IconTextChange"}, {102, "ModifiedChange"}, {103, "WindowBlocked"},
    {104, "WindowUnblocked"}, {105, "WindowStateChange"}, {109, "MouseTrackingChange"}, {110, "ToolTip"},
    {111, "WhatsThis"}, {112, "StatusTip"}, {113, "ActionChanged"}, {114, "ActionAdded"},
    {115, "ActionRemoved"}, {116, "FileOpen"}, {117, "Shortcut"}, {118, "WhatsThisClicked"},
    {119, "AccessibilityHelp"}, {120, "ToolBarChange"}, {121, "ApplicationActivate"},
    {122, "ApplicationDeactivate"}, {123, "QueryWhatsThis"}, {124, "EnterWhatsThisMode"},
    {125, "LeaveWhatsThisMode"}, {126, "ZOrderChange"}, {127, "HoverEnter"}, {128, "HoverLeave"},
    {129, "HoverMove"}, {130, "AccessibilityDescription"}, {131, "ParentAboutToChange"}, {132, "WinEventAct"},
    {152, "AcceptDropsChange"}, {153, "MenubarUpdated"}, {154, "ZeroTimerEvent"},
    {155, "GraphicsSceneMouseMove"}, {156, "GraphicsSceneMousePress"}, {157, "GraphicsSceneMouseRelease"},
    {158, "GraphicsSceneMouseDoubleClick"}, {159, "GraphicsSceneContextMenu"},
    {160, "GraphicsSceneHoverEnter"}, {161, "GraphicsSceneHoverMove"}, {162, "GraphicsSceneHoverLeave"},
    {163, "GraphicsSceneHelp"}, {164, "GraphicsSceneDragEnter"}, {165, "GraphicsSceneDragMove"},
    {166, "GraphicsSceneDragLeave"}, {167, "GraphicsSceneDrop"}, {168, "GraphicsSceneWheel"},
    {169, "KeyboardLayoutChange"}, {170, "DynamicPropertyChange"}, {171, "TabletEnterProximity"},
    {172, "TabletLeaveProximity"}, {173, "NonClientAreaMouseMove"}, {174, "NonClientAreaMouseButtonPress"},
    {175, "NonClientAreaMouseButtonRelease"}, {176, "NonClientAreaMouseButtonDblClick"},
    {177, "MacSizeChange"}, {178, "ContentsRectChange"}, {179, "MacGLWindowChange"}, {180, "FutureCallOut"},
    {181, "GraphicsSceneResize"}, {182, "GraphicsSceneMove"}, {183, "CursorChange"}, {184, "ToolTipChange"},
    {185, "NetworkReplyUpdated"}, {186, "GrabMouse"}, {187, "UngrabMouse"}, {188, "GrabKeyboard"},
    {189, "UngrabKeyboard"}, {191, "MacGLClearDrawable"}, {192, "StateMachineSignal"},
    {193, "StateMachineWrapped"}, {194, "TouchBegin"}, {195, "TouchUpdate"}, {196, "TouchEnd"},
    {197, "NativeGesture"}, {198, "Gesture"}, {199, "RequestSoftwareInputPanel"},
    {200, "CloseSoftwareInputPanel"}, {201, "UpdateSoftKeys"}, {202, "GestureOverride"}, {203, "WinIdChange"}
};

// "Key:   1234 kB" lines of a /proc file, values in bytes ("kB" lines) or as written.
QHash<QString, qint64> readProcFile(const QString &path)
{
    QHash<QString, qint64> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return values;
    // /proc files report a size of 0, so they are read line by line until the end.
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // Lines without a colon, or with nothing before it, have no key to store.
        if (colon <= 0)
            continue;
        // The value is padded with tabs or blanks; simplified() reduces each run to one blank so
        // that the split yields number and unit. "VmRSS:   1234 kB" becomes "1234" and "kB" and is
        // stored as 1263616.
        const QStringList fields = line.mid(colon + 1).simplified().split(QLatin1Char(' '));
        bool ok = false;
        const qint64 number = fields.value(0).toLongLong(&ok);
        // Lines whose first field is not a number, such as the process name in the status file,
        // are dropped. Callers then get 0 for such a key, just as for a file that could not be
        // opened.
        if (!ok)
            continue;
        // value(1) is an empty string when the line has no unit, so a plain count such as
        // "Threads: 4" stays 4.
        const bool kib = fields.value(1) == QLatin1String("kB");
        values.insert(line.left(colon), kib ? number * 1024 : number);
    }
    return values;
}

// The user address space of the process: the address-space limit when one is set, else the
// size the platform gives user programs.
qint64 userAddressSpace()
{
    rlimit limit {};
    // The soft limit is the one the kernel enforces; "unlimited" falls through to the platform
    // size.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return static_cast<qint64>(limit.rlim_cur);
    // 2^47 bytes are 128 TiB for 64-bit programs; 32-bit ones are given 3 GiB.
    return sizeof(void *) >= 8 ? (qint64(1) << 47) : qint64(3) * 1024 * kMiB;
}

// Whole mebibytes, with the rest cut off: 1572864 bytes, one and a half, give "1", and anything
// below one mebibyte gives "0".
QString mib(qint64 bytes)
{
    return QString::number(bytes / kMiB);
}

// One character of the scrambler: both codes taken as signed 8-bit numbers, combined by
// exclusive or, the result kept as a 16-bit character. Characters outside Latin-1 count as 0.
QChar scramble(QChar a, QChar b)
{
    const int x = static_cast<qint8>(a.toLatin1());
    const int y = static_cast<qint8>(b.toLatin1());
    // Exclusive or undoes itself for codes below 128: "A" (0x41) with "k" (0x6B) gives 0x2A, and
    // 0x2A with 0x6B gives 0x41 again. encryptString and decryptString both rely on this.
    return QChar(static_cast<ushort>(x ^ y));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Memory and diagnostics

QHash<QString, qint64> Duravo::retrieveSystemMemoryInfo()
{
    const QHash<QString, qint64> meminfo = readProcFile(QStringLiteral("/proc/meminfo"));
    const QHash<QString, qint64> status = readProcFile(QStringLiteral("/proc/self/status"));

    const qint64 total = meminfo.value(QStringLiteral("MemTotal"));
    // MemAvailable includes memory the kernel can reclaim, such as caches. Older kernels do not
    // report it, and plain MemFree takes its place.
    const qint64 available = meminfo.value(QStringLiteral("MemAvailable"), meminfo.value(QStringLiteral("MemFree")));
    const qint64 commitLimit = meminfo.value(QStringLiteral("CommitLimit"));
    const qint64 committed = meminfo.value(QStringLiteral("Committed_AS"));
    const qint64 addressSpace = userAddressSpace();

    QHash<QString, qint64> info;
    // Multiplying before dividing keeps the integer percentage: 16 GiB in total with 4 GiB
    // available gives 75. The test for a total above 0 prevents a division by zero when
    // /proc/meminfo could not be read.
    info.insert(QStringLiteral("UsagePercent"), total > 0 ? (total - available) * 100 / total : 0);
    info.insert(QStringLiteral("TotalPhysical"), total);
    info.insert(QStringLiteral("AvailPhysical"), available);
    info.insert(QStringLiteral("UsedPhysical"), total - available);
    info.insert(QStringLiteral("TotalPagingFile"), commitLimit);
    // Overcommitting systems may have committed more than the limit.
    info.insert(QStringLiteral("AvailPagingFile"), qMax<qint64>(0, commitLimit - committed));
    info.insert(QStringLiteral("TotalVirtual"), addressSpace);
    // VmSize is the address space this process has mapped, so the virtual figures describe the
    // process, while the physical ones describe the whole machine.
    info.insert(QStringLiteral("AvailVirtual"),
                qMax<qint64>(0, addressSpace - status.value(QStringLiteral("VmSize"))));
    return info;
}

// Reads the figures by the key names that retrieveSystemMemoryInfo stores. A key renamed on one
// side only would show up here as 0, not as an error.
QString Duravo::retrieveSystemMemoryInfoString()
{
    const QHash<QString, qint64> info = retrieveSystemMemoryInfo();
    QString text = QStringLiteral("Global system memory information:\n");
    // The second percent sign has no digit after it, so arg() leaves it in the text.
    text += QStringLiteral("Global usage:       %1 %\n").arg(info.value(QStringLiteral("UsagePercent")));
    text += QStringLiteral("Total physical:     %1 MB\n").arg(mib(info.value(QStringLiteral("TotalPhysical"))));
    text += QStringLiteral("Available physical: %1 MB\n").arg(mib(info.value(QStringLiteral("AvailPhysical"))));
    text += QStringLiteral("Used physical:      %1 MB\n").arg(mib(info.value(QStringLiteral("UsedPhysical"))));
    text += QStringLiteral("Total paging file:  %1 MB\n").arg(mib(info.value(QStringLiteral("TotalPagingFile"))));
    text += QStringLiteral("Free paging file:   %1 MB\n").arg(mib(info.value(QStringLiteral("AvailPagingFile"))));
    text += QStringLiteral("Total virtual:      %1 MB\n").arg(mib(info.value(QStringLiteral("TotalVirtual"))));
    text += QStringLiteral("Free virtual:       %1 MB\n").arg(mib(info.value(QStringLiteral("AvailVirtual"))));
    return text;
}

// Memory sizes come from /proc/self/status in bytes, the fault count from getrusage. Every key is
// always present, with 0 where the status file offers no value.
QHash<QString, qint64> Duravo::retrieveProcessMemoryInfo()
{
    const QHash<QString, qint64> status = readProcFile(QStringLiteral("/proc/self/status"));
    // Zeroed beforehand, so the fault count is 0 if the call fails.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);

    QHash<QString, qint64> info;
    // Minor faults are served without disk access and major ones with it; the count covers both.
    // The cast makes the addition run in 64 bits.
    info.insert(QStringLiteral("PageFaultCount"), static_cast<qint64>(usage.ru_minflt) + usage.ru_majflt);
    // VmHWM is the highest resident size reached so far, VmRSS the present one.
    info.insert(QStringLiteral("PeakWorkingSetSize"), status.value(QStringLiteral("VmHWM")));
    info.insert(QStringLiteral("WorkingSetSize"), status.value(QStringLiteral("VmRSS")));
    // The kernel has no per-process pool quotas.
    info.insert(QStringLiteral("QuotaPeakPagedPoolUsage"), 0);
    info.insert(QStringLiteral("QuotaPagedPoolUsage"), 0);
    info.insert(QStringLiteral("QuotaPeakNonPagedPoolUsage"), 0);
    info.insert(QStringLiteral("QuotaNonPagedPoolUsage"), 0);
    // Private writable memory stands for the committed private bytes; the peak is the peak of
    // the whole address space, which the kernel keeps and which is never below it.
    info.insert(QStringLiteral("PeakPagefileUsage"), status.value(QStringLiteral("VmPeak")));
    info.insert(QStringLiteral("PrivateUsage"), status.value(QStringLiteral("VmData")));
    return info;
}

// Formats the hash from retrieveProcessMemoryInfo under the same key names. Sizes are cut to whole
// megabytes, while the page faults are a plain count and are not divided.
QString Duravo::retrieveProcessMemoryInfoString()
{
    const QHash<QString, qint64> info = retrieveProcessMemoryInfo();
    QString text = QStringLiteral("Process memory information:\n");
    text += QStringLiteral("Private usage:           %1 MB\n").arg(mib(info.value(QStringLiteral("PrivateUsage"))));
    text += QStringLiteral("Peak private usage:      %1 MB\n")
                .arg(mib(info.value(QStringLiteral("PeakPagefileUsage"))));
    text += QStringLiteral("Working set size:        %1 MB\n").arg(mib(info.value(QStringLiteral("WorkingSetSize"))));
    text += QStringLiteral("Peak working set size:   %1 MB\n")
                .arg(mib(info.value(QStringLiteral("PeakWorkingSetSize"))));
    text += QStringLiteral("Page fault count:        %1\n").arg(info.value(QStringLiteral("PageFaultCount")));
    text += QStringLiteral("Paged pool size:         %1 MB\n")
                .arg(mib(info.value(QStringLiteral("QuotaPagedPoolUsage"))));
    text += QStringLiteral("Peak paged pool size:    %1 MB\n")
                .arg(mib(info.value(QStringLiteral("QuotaPeakPagedPoolUsage"))));
    text += QStringLiteral("Nonpaged pool size:      %1 MB\n")
                .arg(mib(info.value(QStringLiteral("QuotaNonPagedPoolUsage"))));
    text += QStringLiteral("Peak nonpaged pool size: %1 MB\n")
                .arg(mib(info.value(QStringLiteral("QuotaPeakNonPagedPoolUsage"))));
    return text;
}

void Duravo::printMemory(QString tag)
{
    // Leaves before /proc is read, so the call costs next to nothing unless debug logging is on.
    if (LogModule::getCurrentLevel() < DEBUG)
        return;
    const QHash<QString, qint64> info = retrieveSystemMemoryInfo();
    // The tag has the highest placeholder number and is inserted last, so a "%1" inside the tag is
    // not taken for a placeholder. The two messages below follow the same order.
    ZAVLOG_GUI(DEBUG, QStringLiteral("DURAVO"))
        << QStringLiteral("(%2): memory usage: %1 %").arg(info.value(QStringLiteral("UsagePercent"))).arg(tag);
    ZAVLOG_GUI(DEBUG, QStringLiteral("DURAVO"))
        << QStringLiteral("(%3): total physical memory: %1 kb / free: %2 kb")
               .arg(info.value(QStringLiteral("TotalPhysical")) / 1024)
               .arg(info.value(QStringLiteral("AvailPhysical")) / 1024)
               .arg(tag);
    ZAVLOG_GUI(DEBUG, QStringLiteral("DURAVO"))
        << QStringLiteral("(%3): total virtual memory: %1 kb / free: %2 kb")
               .arg(info.value(QStringLiteral("TotalVirtual")) / 1024)
               .arg(info.value(QStringLiteral("AvailVirtual")) / 1024)
               .arg(tag);
}

void Duravo::beep(BeepSoundType type)
{
    const int value = static_cast<int>(type);
    // Default and Asterisk are the lowest and highest sound accepted. A number outside them, cast
    // to the enumeration, is ignored without a sound or a message.
    if (value < Default || value > Asterisk)
        return;
    BeepSink::current()->play(value);
}

// Gives the name together with the number, for example "QEvent::KeyPress(6)" for 6. Numbers that
// the table leaves out, such as 23, still appear in the fallback text.
QString Duravo::convertEventTypeToString(QEvent::Type type)
{
    const int value = static_cast<int>(type);
    for (const EventName &entry : kEventNames) {
        if (entry.type == value)
            return QStringLiteral("QEvent::%1(%2)").arg(QLatin1String(entry.name)).arg(value);
    }
    // Only the two ends of the user range have names; an event type of 1001 ends in the fallback
    // text.
    if (value == 1000)
        return QStringLiteral("QEvent::User(%1)").arg(value);
    if (value == 65535)
        return QStringLiteral("QEvent::MaxUser(%1)").arg(value);
    return QStringLiteral("QEvent No EventType available(%1)").arg(value);
}

// ---------------------------------------------------------------------------------------------
// Dates

QString Duravo::shortDayName(int day)
{
    // Mail headers need the English names whatever the user's language.
    static const char *const names[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Days count from 1 for Monday, as QDate::dayOfWeek() does. Any other number gives a null
    // string instead of reading past the array.
    return day >= 1 && day <= 7 ? QString::fromLatin1(names[day - 1]) : QString();
}

// Months count from 1, and the names are English for the same reason as in shortDayName. Numbers
// outside 1 to 12 give a null string.
QString Duravo::shortMonthName(int month)
{
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

// Builds the zone field of a mail date, a sign followed by two digits each for hours and minutes.
QString Duravo::diffToUTC(QDateTime dateTime)
{
    if (dateTime.timeSpec() == Qt::UTC)
        return QStringLiteral("+0000");
    const int seconds = dateTime.offsetFromUtc();
    // The sign is written separately, so hours and minutes are taken from the magnitude; otherwise
    // a negative offset would put a minus into both parts. 19800 seconds give "+0530", and -12600
    // give "-0330".
    const int magnitude = std::abs(seconds);
    return QStringLiteral("%1%2%3")
        .arg(seconds >= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
        .arg((magnitude % 3600) / 60, 2, 10, QLatin1Char('0'));
}

// Expands a two-digit year into the window ending at the bound. With 2049, 49 stays 2049, 50
// becomes 2049 - 1999 % 100 = 1950, and 0 becomes 2049 - 49 = 2000. Outside 0 to 99 it returns
// false and leaves year untouched.
bool Duravo::createCentury(int twoDigitYear, int &year)
{
    if (twoDigitYear < 0 || twoDigitYear > 99)
        return false;
    // Read once, so that both uses in the formula see the same bound even if another thread
    // changes it meanwhile.
    const int bound = sTwoDigitYearMax.load();
    // The window holds the hundred years that end with the bound.
    year = bound - (bound - twoDigitYear) % 100;
    return true;
}

bool Duravo::setTwoDigitYearMax(int year)
{
    // A bound of at least 100 keeps the difference in createCentury positive, and with it the
    // remainder. A rejected year leaves the present bound in force.
    if (year < 100 || year > 9999)
        return false;
    sTwoDigitYearMax.store(year);
    return true;
}

int Duravo::getTwoDigitYearMax()
{
    return sTwoDigitYearMax.load();
}

// ---------------------------------------------------------------------------------------------
// Texts

bool Duravo::convertHexToCrtlNotation(const QString &hex, QString &notation)
{
    if (!hex.startsWith(QLatin1String("0x")))
        return false;
    bool ok = false;
    const uint value = hex.mid(2).toUInt(&ok, 16);
    // Only the control codes 0 to 31 have a Ctrl notation. On every failure notation keeps its
    // former content.
    if (!ok || hex.size() == 2 || value >= 32)
        return false;
    // Adding 64 turns a control code into the character typed with Ctrl: 0x03 gives 67, "Ctrl+C",
    // and 0x1B gives 91, "Ctrl+[".
    notation = QStringLiteral("Ctrl+") + QChar(static_cast<ushort>(value + 64));
    return true;
}

// Removes whitespace at the start only, whatever QChar::isSpace() counts as such, including tabs
// and line breaks. A text of nothing but whitespace becomes empty.
QString Duravo::leftTrim(const QString &text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// The counterpart of leftTrim for the end of the text; the bound on n stops the loop when
// everything is whitespace.
QString Duravo::rightTrim(const QString &text)
{
    int n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

// Cuts a text into pieces of at most width characters, preferring line breaks, then whitespace,
// then a hard cut. Width 5 turns "aaa bbb ccc" into "aaa ", "bbb " and "ccc". A text shorter than
// the width comes back as a single piece, with its line breaks still in it.
QStringList Duravo::splitText(const QString &text, int width)
{
    // No line can be narrower than one character; such a width leaves the text whole.
    if (width > text.size() || width < 1)
        return QStringList{text};

    static const QRegularExpression lineBreak(QStringLiteral("(\\r\\n|\\n|\\r)"));
    static const QRegularExpression whitespace(QStringLiteral("(\\s)"));
    QStringList lines;
    int pos = 0;
    while (pos < text.size()) {
        const QRegularExpressionMatch brk = lineBreak.match(text, pos);
        // A break right behind a full line still counts, so "hello" followed by a newline at width
        // 5 gives no extra empty line. The break itself is dropped, and "\r\n" counts as one
        // because it is the first alternative.
        if (brk.hasMatch() && brk.capturedStart() <= pos + width) {
            lines.append(text.mid(pos, brk.capturedStart() - pos));
            pos = brk.capturedEnd();
            continue;
        }

        // Once the window reaches the end of the text, this value is at most pos, because width is
        // at most the text size. The search then finds no whitespace after pos, and the remainder
        // goes out in one piece.
        const int from = pos + width < text.size() ? pos + width : pos + width - text.size();
        const int w = text.lastIndexOf(whitespace, from);
        // Any whitespace cuts the line as a blank does: a tab in the window once made this
        // loop stand still.
        if (w >= pos) {
            // Whitespace inside the window stays at the end of its line. Right behind a full
            // window it would make the line one character too long, so it is left for the next
            // piece. Both branches move pos forward, which the loop needs to end.
            if (w != pos + width) {
                lines.append(text.mid(pos, w - pos + 1));
                pos = w + 1;
            } else {
                lines.append(text.mid(pos, w - pos));
                pos = w;
            }
            continue;
        }

        // A word longer than the window is cut hard. For the last piece mid() stops at the end of
        // the text, and pos may pass it, which ends the loop.
        lines.append(text.mid(pos, width));
        pos += width;
    }
    return lines;
}

// Finds the text between two markers and reports where it lies; the values passed in for the
// positions are not used. In "a<b>c" with "<" and ">" the result is "b", startPos 2 and endPos 3.
// If either marker is missing, both positions are -1 and the text is unchanged.
QString Duravo::getTextBetweenSearchText(QString &text, const QString &startText, const QString &endText,
                                         int &startPos, int &endPos, bool remove)
{
    startPos = text.indexOf(startText);
    if (startPos < 0) {
        startPos = endPos = -1;
        return QString();
    }
    startPos += startText.size();
    // The search begins behind the start marker, so the same string can serve as both markers.
    endPos = text.indexOf(endText, startPos);
    if (endPos < 0) {
        startPos = endPos = -1;
        return QStringLiteral("");
    }
    const QString result = text.mid(startPos, endPos - startPos);
    // Only the enclosed part is removed and the markers stay: "a<b>c" becomes "a<>c". Both
    // positions then point at the gap, ready for inserting a replacement.
    if (remove) {
        text.remove(startPos, endPos - startPos);
        endPos = startPos;
    }
    return result;
}

// Combines each character with the key character at its position. The output is as long as the
// longer of text and key, so a short text does not show its length.
QString Duravo::encryptString(QString text, QString key)
{
    // Without a key nothing can be hidden, and the clear text must not come back instead.
    if (key.isEmpty()) {
        DURAVOLOG(WARNING) << "encryptString(): no key given";
        return QString();
    }
    // Nothing to hide in an empty text; a chain needs a first character to start from.
    if (text.isEmpty())
        return QString();

    // Sized in advance because the loops below assign by index. The first fills the places of the
    // text, the second any that remain up to the key's length, each from the output character
    // before it.
    QString out(qMax(text.size(), key.size()), QChar());
    // A key shorter than the text is used again from its start.
    for (int i = 0; i < text.size(); ++i)
        out[i] = scramble(text.at(i), key.at(i % key.size()));
    // A short text is hidden in an output as long as the key.
    for (int i = text.size(); i < key.size(); ++i)
        out[i] = scramble(out.at(i - 1), key.at(i));
    return out;
}

// Repeats the step of encryptString with the same key, since exclusive or is its own inverse. The
// output has as many characters as the input, so a text that encryptString lengthened to match its
// key keeps that length here.
QString Duravo::decryptString(QString text, QString key)
{
    if (key.isEmpty()) {
        DURAVOLOG(WARNING) << "decryptString(): no key given";
        return QString();
    }
    QString out(text.size(), QChar());
    for (int i = 0; i < text.size(); ++i)
        out[i] = scramble(text.at(i), key.at(i % key.size()));
    return out;
}
