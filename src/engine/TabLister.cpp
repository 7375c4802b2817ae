/*
 * Recognises browsers by keyword and reaches their windows through the runner, which takes
 * arguments and returns bytes. A listing runs, is decoded and parsed on a pool thread, and only
 * the finished list crosses to the main queue; an activation ends with the runner, its answer
 * dropped. Unreadable output becomes an empty list, not an error. The jobs capture copies of the
 * runner and a pointer to the queue, never the TabLister itself.
 */
#include "engine/TabLister.h"

#include "platform/core/MainScheduler.h"
#include "platform/core/QtMainScheduler.h"
#include "platform/desktop/WindowHelper.h"

#include <QStringDecoder>
#include <QThreadPool>

#include <array>
#include <limits>
#include <optional>

namespace {

// Tested in this order; the first hit answers.
constexpr std::array browserKeywords
    = {"chrome", "safari", "edge", "brave", "vivaldi", "opera", "yandex", "comet", "arc", "browser"};

// A decimal integer as the listing writes it: an optional sign, then ASCII digits only.
std::optional<qint64> decimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Catches both an empty text and a lone sign.
    if (i == text.size())
        return std::nullopt;
    // Accumulated as a negative number so that the smallest value fits too.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Checks before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, the digit 8 gives exactly the smallest qint64 and passes, while 9
        // is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart, so 9223372036854775808 without a minus
        // is refused.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString trimmedSpacesAndTabs(QStringView text)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

template<typename Job> void startInBackground(Job job)
{
    // std::function needs a copyable job, so a lambda that captures a move-only value does not
    // compile here.
    QThreadPool::globalInstance()->start(std::function<void()>(std::move(job)));
}

} // namespace

TabLister::TabLister(Runner runner, MainScheduler &mainQueue)
    : m_runner(std::move(runner))
    , m_mainQueue(mainQueue)
{ }

TabLister &TabLister::shared()
{
    static TabLister lister([helper = WindowHelper()](const QStringList &arguments) { return helper.run(arguments); },
        QtMainScheduler::shared());
    return lister;
}

bool TabLister::isBrowser(const AppInfo &app)
{
    // The space keeps a keyword from forming across the seam: an id ending in "ed" and a name
    // starting with "ge" do not make "edge".
    const QString text = (app.bundleID + QLatin1Char(' ') + app.name).toLower();
    for (const char *keyword : browserKeywords) {
        if (text.contains(QLatin1String(keyword)))
            return true;
    }
    return false;
}

void TabLister::listTabs(const AppInfo &browser, Completion completion) const
{
    const QStringList arguments {QStringLiteral("list"), QString::number(browser.pid)};
    startInBackground([runner = m_runner, queue = &m_mainQueue, arguments, completion = std::move(completion)] {
        QList<BrowserTab> tabs = parseTabs(decodeOutput(runner(arguments)));
        queue->async([completion, tabs = std::move(tabs)] { completion(tabs); });
    });
}

void TabLister::activate(const BrowserTab &tab, const AppInfo &browser) const
{
    const QStringList arguments {QStringLiteral("activate"), QString::number(browser.pid),
        QString::number(tab.windowIndex), QString::number(tab.tabIndex)};
    startInBackground([runner = m_runner, arguments] { (void)runner(arguments); });
}

QList<BrowserTab> TabLister::parseTabs(const QString &output)
{
    QList<BrowserTab> tabs;
    for (QStringView line : QStringView(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype firstTab = line.indexOf(QLatin1Char('\t'));
        if (firstTab < 0)
            continue;
        // Only the first two tab characters separate fields; later ones belong to the title.
        // "2⇥1⇥News⇥Today" gives window 2, tab 1 and a title that still holds a tab character.
        const qsizetype secondTab = line.indexOf(QLatin1Char('\t'), firstTab + 1);
        if (secondTab < 0)
            continue;
        const std::optional<qint64> window = decimal(line.left(firstTab));
        const std::optional<qint64> tab = decimal(line.mid(firstTab + 1, secondTab - firstTab - 1));
        if (!window || !tab)
            continue;
        QString title = trimmedSpacesAndTabs(line.mid(secondTab + 1));
        if (title.isEmpty())
            title = QStringLiteral("untitled");
        tabs.append(BrowserTab {*window, *tab, title});
    }
    return tabs;
}

QString TabLister::decodeOutput(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error, instead of keeping it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must stay QString: decode() returns a lazy object, and the conversion does the
    // decoding that hasError() then reports on.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}
