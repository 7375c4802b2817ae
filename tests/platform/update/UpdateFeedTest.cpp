/*
 * Checks how feed documents are parsed into items and how the newest item above a running version
 * is picked. Two small builders assemble the feed text, the data functions pair a document with
 * what is expected of it, and the test functions run once per row. Parsing has two outcomes here:
 * a feed with its unusable items left out, or no feed at all plus an error text. The rows keep
 * these apart, because one bad item must not cost the good items beside it, while a broken
 * document must yield nothing.
 */
#include "platform/update/UpdateFeed.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

// The root declares the q prefix by default, which the items built by item() rely on. Rows that
// declare the namespace on the version element itself pass an empty string instead.
QByteArray rss(const QByteArray &items, const QByteArray &rootAttributes = R"( xmlns:q="urn:quenlith:update")")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n<rss version=\"2.0\""
        + rootAttributes + "><channel><title>Quenlith</title>" + items + "</channel></rss>";
}

// The texts go in unescaped, so a row can pass CDATA or entity references, and a plain text
// holding & or < would break the document.
QByteArray item(const QByteArray &version, const QByteArray &link = "https://quenlith.example/releases/x",
    const QByteArray &title = "Release")
{
    return "<item><title>" + title + "</title><link>" + link + "</link><q:version>" + version + "</q:version></item>";
}

// "version link" per usable item, in document order.
QStringList describe(const UpdateFeed &feed)
{
    QStringList out;
    for (const UpdateFeed::Item &entry : feed.items())
        out << entry.displayVersion + u' ' + entry.link.toString();
    return out;
}

} // namespace

class UpdateFeedTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsItems_data();
    void readsItems();
    void refusesDocuments_data();
    void refusesDocuments();
    void picksTheNewestAboveTheRunningVersion_data();
    void picksTheNewestAboveTheRunningVersion();
    void entityExpansionStaysCheap();
};

void UpdateFeedTest::readsItems_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("firstTitle");

    const QString page = QStringLiteral("https://quenlith.example/releases/x");
    QTest::newRow("one item") << rss(item("1.2.0")) << QStringList {"1.2.0 " + page} << "Release";
    // Items keep document order and their version text as written; sorting is left to the choice
    // of the newest one.
    QTest::newRow("several items in order")
        << rss(item("1.0") + item("1.10", "https://quenlith.example/a") + item("1.9", "https://quenlith.example/b"))
        << QStringList {"1.0 " + page, "1.10 https://quenlith.example/a", "1.9 https://quenlith.example/b"}
        << "Release";
    QTest::newRow("no items") << rss("") << QStringList {} << QString();
    // The namespace URI decides, not the prefix: upd: bound to the same URI counts as much as q:.
    QTest::newRow("another prefix for the namespace") << rss(
        R"(<item><title>T</title><link>https://quenlith.example/p</link><upd:version xmlns:upd="urn:quenlith:update">2.0</upd:version></item>)",
        "") << QStringList {"2.0 https://quenlith.example/p"}
                                                      << "T";
    // The spaces around 3.1 must be trimmed, and a missing title reads as an empty one without
    // costing the item.
    QTest::newRow("default namespace on the element") << rss(
        R"(<item><link>https://quenlith.example/p</link><version xmlns="urn:quenlith:update"> 3.1 </version></item>)",
        "") << QStringList {"3.1 https://quenlith.example/p"}
                                                      << QString();
    QTest::newRow("version without the namespace is ignored")
        << rss("<item><title>T</title><link>https://quenlith.example/p</link><version>9.0</version></item>", "")
        << QStringList {} << QString();
    QTest::newRow("version in another namespace is ignored") << rss(
        R"(<item><link>https://quenlith.example/p</link><o:version xmlns:o="urn:other">9.0</o:version></item>)", "")
                                                             << QStringList {} << QString();
    // The expected first title is "Release", not "Old", which shows that the skipped item leaves
    // no trace in the list.
    QTest::newRow("item without version is skipped")
        << rss("<item><title>Old</title><link>https://quenlith.example/o</link></item>" + item("1.1"))
        << QStringList {"1.1 " + page} << "Release";
    // Neither a version with a suffix nor a plain word is readable, yet the document as a whole
    // stays acceptable.
    QTest::newRow("unreadable version is skipped")
        << rss(item("1.2-beta") + item("latest") + item("1.3")) << QStringList {"1.3 " + page} << "Release";
    QTest::newRow("http link refused") << rss(item("5.0", "http://quenlith.example/p") + item("1.1"))
                                       << QStringList {"1.1 " + page} << "Release";
    // The https scheme alone is not enough: 5.3 has no host and 5.4 has an empty link, and both
    // are dropped like the foreign schemes.
    QTest::newRow("other schemes refused") << rss(item("5.0", "file:///etc/passwd") + item("5.1", "javascript:alert(1)")
        + item("5.2", "ftp://h/x") + item("5.3", "https:///nohost") + item("5.4", ""))
                                           << QStringList {} << QString();
    // Inside CDATA the & of the query stands as it is, while &amp; in the title must be decoded.
    QTest::newRow("entities and CDATA in texts")
        << rss(item("1.4", "<![CDATA[https://quenlith.example/p?a=1&b=2]]>", "Fish &amp; chips"))
        << QStringList {"1.4 https://quenlith.example/p?a=1&b=2"} << "Fish & chips";
    // Built by hand because rss() puts its items inside the channel; here the item is a sibling of
    // an empty channel.
    QTest::newRow("items outside the channel are ignored")
        << QByteArray(R"(<rss version="2.0" xmlns:q="urn:quenlith:update">)" + item("7.0") + "<channel/></rss>")
        << QStringList {} << QString();
    QTest::newRow("unknown elements tolerated")
        << rss("<item><guid>x</guid><description><![CDATA[<p>notes</p>]]></description>"
               "<title>T</title><link>https://quenlith.example/p</link><q:version>2.2</q:version>"
               "<enclosure url=\"https://quenlith.example/f.tar\" length=\"1\"/></item>")
        << QStringList {"2.2 https://quenlith.example/p"} << "T";
}

void UpdateFeedTest::readsItems()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, items);
    QFETCH(QString, firstTitle);
    QString error;
    const std::optional<UpdateFeed> feed = UpdateFeed::parse(document, &error);
    // Must come before the dereference below; on failure it prints the parser's own error.
    QVERIFY2(feed, qPrintable(error));
    QCOMPARE(describe(*feed), items);
    // first() needs a non-empty list, so firstTitle is not checked in rows that expect no items.
    if (!items.isEmpty())
        QCOMPARE(feed->items().first().title, firstTitle);
}

void UpdateFeedTest::refusesDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("reason"); // a word the error line must hold

    QTest::newRow("empty") << QByteArray() << "well-formed";
    // The closing tags take 16 characters, so cutting 12 leaves the text ending in "</ch", after a
    // complete item.
    QTest::newRow("truncated") << rss(item("2.0")).chopped(12) << "well-formed";
    QTest::newRow("mismatched tags") << QByteArray(R"(<rss version="2.0"><channel><item></channel></item></rss>)")
                                     << "well-formed";
    // The item is complete before the stray tag after the root, but a later fault must still
    // discard the whole document.
    QTest::newRow("valid item before the fault") << rss(item("2.0")) + "<junk>"
                                                 << "well-formed";
    QTest::newRow("json") << QByteArray(R"({"version":"2.0"})") << "well-formed";
    QTest::newRow("not rss") << QByteArray(R"(<feed xmlns="http://www.w3.org/2005/Atom"><entry/></feed>)") << "RSS";
    QTest::newRow("rss in a namespace") << QByteArray(R"(<rss xmlns="urn:x"><channel/></rss>)") << "RSS";
    QTest::newRow("undeclared entity") << rss(item("2.0", "https://quenlith.example/x", "&nope;")) << "well-formed";
    // mid(39) cuts off the 38 characters of the XML declaration and its line break, so that the
    // document type can stand between a new declaration and the root. Changing the first line in
    // rss() means changing this number.
    QTest::newRow("any document type")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss SYSTEM \"http://example.invalid/rss.dtd\">")
            + rss(item("2.0")).mid(39)
        << "document type";
    QTest::newRow("external entity") << QByteArray(
        R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY x SYSTEM "file:///etc/passwd">]>)"
        R"(<rss version="2.0"><channel><item><title>&x;</title></item></channel></rss>)")
                                     << "document type";
    // Trailing spaces after the root are legal XML, so only the size can be the reason for
    // refusal.
    QTest::newRow("too large") << rss(item("2.0")) + QByteArray(UpdateFeed::maxBytes, ' ') << "larger";
    // The document is well-formed, with 200 elements nested inside the root, so the depth limit
    // has to be what refuses it.
    QTest::newRow("deep nesting") << QByteArray("<rss>") + QByteArray("<a>").repeated(200)
            + QByteArray("</a>").repeated(200) + "</rss>"
                                  << "deeply";
    QTest::newRow("huge title") << rss(item("2.0", "https://quenlith.example/x", QByteArray(100000, 'a'))) << "longer";
}

void UpdateFeedTest::refusesDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!UpdateFeed::parse(document, &error));
    // Checking the reason as well keeps a row from passing because the document was refused for
    // some other fault.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void UpdateFeedTest::picksTheNewestAboveTheRunningVersion_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("newest"); // null: none

    // The highest version sits in the middle, so taking the first or the last item would fail.
    // Compared as text, 1.9 would beat 1.10; the parts have to be compared as numbers.
    const QByteArray three = rss(item("1.9", "https://quenlith.example/9") + item("1.10", "https://quenlith.example/10")
        + item("1.2", "https://quenlith.example/2"));
    QTest::newRow("highest, not last") << three << "1.0"
                                       << "1.10";
    QTest::newRow("running is the newest") << three << "1.10" << QString();
    QTest::newRow("running is newer") << three << "2.0" << QString();
    // 1.10.0 equals 1.10, and an equal version is no update.
    QTest::newRow("equal with more zeros") << three << "1.10.0" << QString();
    QTest::newRow("just above") << three << "1.9.9"
                                << "1.10";
    // v2 and 2.0.0 are the same version, so the earlier item wins, and its text is reported with
    // the v it was written with.
    QTest::newRow("first of equal versions") << rss(item("v2", "https://quenlith.example/a") + item("2.0.0")) << "1.0"
                                             << "v2";
    // The only item has an http link, so it is dropped in parsing and there is nothing to compare,
    // although 9 is above 1.0.
    QTest::newRow("nothing usable") << rss(item("9", "http://quenlith.example/")) << "1.0" << QString();
}

void UpdateFeedTest::picksTheNewestAboveTheRunningVersion()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, running);
    QFETCH(QString, newest);
    const auto feed = UpdateFeed::parse(document, nullptr);
    QVERIFY(feed);
    // The parsed running version is dereferenced unchecked, so the running column may hold only
    // readable versions.
    const auto update = feed->newestAbove(*AppVersion::parse(running));
    QCOMPARE(update ? update->displayVersion : QString(), newest);
}

// Nested entities make a short document grow tenfold with each level. The parser has to refuse it
// at the document type, before any expansion.
void UpdateFeedTest::entityExpansionStaysCheap()
{
    // Ten levels of ten references each would expand to 10^10 copies if the parser expanded them.
    QByteArray dtd = R"(<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY l0 "lol">)";
    for (int level = 1; level < 10; ++level) {
        // For level 1 this writes an entity l1 made of ten references to l0, for level 2 ten
        // references to l1, and so on up to l9, which the title uses.
        dtd += "<!ENTITY l" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += "&l" + QByteArray::number(level - 1) + ';';
        dtd += "\">";
    }
    dtd += "]>";
    const QByteArray bomb = dtd
        + R"(<rss version="2.0" xmlns:q="urn:quenlith:update"><channel><item><title>&l9;</title>)"
        + R"(<link>https://quenlith.example/p</link><q:version>9.0</q:version></item></channel></rss>)";

    QElapsedTimer timer;
    timer.start();
    QString error;
    QVERIFY(!UpdateFeed::parse(bomb, &error));
    // The bound is generous so that a slow machine passes, while a real expansion would overrun
    // it. The reason is checked too, because a refusal for another limit could come only after
    // expanding.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY2(error.contains(QLatin1String("document type")), qPrintable(error));
}

// These tests need no event loop, so no application object is created. The moc output is included
// below because the Q_OBJECT class lives in this source file.
QTEST_APPLESS_MAIN(UpdateFeedTest)
#include "UpdateFeedTest.moc"
