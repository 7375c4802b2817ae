// Desktop entries as the application list reads them: the localized name, which file wins for one
// id, which entries count, and the order in which a running program is matched to an entry.

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/core/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using testfiles::write;

// Puts a body under a valid header, so that a test spells out just the keys it is about. The body
// supplies its own line ends and may open further groups, as actions.desktop does below.
QByteArray entry(const QByteArray &body)
{
    return "# a comment\n[Desktop Entry]\nType=Application\n" + body;
}

} // namespace

// Writes desktop files into temporary data folders and asks a DesktopEntryIndex built on them what
// it found. The locale is passed in, so results do not depend on the environment of the test run.
// Name lookup is checked on a plain table of keys, while reading, matching and rereading go
// through real files.
class DesktopEntryIndexTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void picksTheLocalizedName_data();
    void picksTheLocalizedName();
    void readsEntriesOfEveryDataFolder();
    void matchesInOrderOfReliability_data();
    void matchesInOrderOfReliability();
    void readsAgainWhenAFolderChanges();
};

void DesktopEntryIndexTest::picksTheLocalizedName_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // Both Name[ru_RU] and Name[ru] exist; the country's wins, and ".UTF-8" plays no part in the
    // lookup.
    QTest::newRow("country and encoding") << "ru_RU.UTF-8"
                                          << "Браузер RU";
    // There is no Name[ru_UA], so the country is dropped and Name[ru] answers.
    QTest::newRow("language only") << "ru_UA.UTF-8"
                                   << "Браузер";
    // Name[sr_RS] fits as well, but the key with both country and modifier is closer.
    QTest::newRow("modifier with country") << "sr_RS@latin"
                                           << "Pregledač RS latin";
    // Neither sr_ME@latin nor sr_ME is in the table, so the lookup goes on to sr@latin.
    QTest::newRow("modifier without country entry") << "sr_ME@latin"
                                                    << "Pregledač latin";
    QTest::newRow("untranslated language") << "de_DE.UTF-8"
                                           << "Web Browser";
    QTest::newRow("C locale") << "C"
                              << "Web Browser";
    QTest::newRow("no locale") << ""
                               << "Web Browser";
}

void DesktopEntryIndexTest::picksTheLocalizedName()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // "\s" is the format's escape for a space, so the plain name must come out as "Web Browser".
    const QHash<QString, QString> keys {
        {"Name", "Web\\sBrowser"}, {"Name[ru]", "Браузер"}, {"Name[ru_RU]", "Браузер RU"},
        {"Name[sr@latin]", "Pregledač latin"}, {"Name[sr_RS@latin]", "Pregledač RS latin"},
        {"Name[sr_RS]", "Прегледач RS"}, {"Name[de]", ""}, // an empty translation does not count
    };
    QCOMPARE(DesktopEntryIndex::localizedValue(keys, QStringLiteral("Name"), locale), expected);
}

void DesktopEntryIndexTest::readsEntriesOfEveryDataFolder()
{
    QTemporaryDir home, system;
    write(home.filePath("applications/org.example.Viewer.desktop"), entry("Name=Viewer (mine)\nExec=viewer\n"));
    write(system.filePath("applications/org.example.Viewer.desktop"), entry("Name=Viewer\nExec=viewer\n"));
    // The subfolder becomes part of the id, vendor/tool.desktop giving "vendor-tool". The quoted
    // path contains a space and is followed by a field code; the program's name is still just
    // "tool".
    write(system.filePath("applications/vendor/tool.desktop"),
        entry("Name=Tool\nName[ru]=Инструмент\nIcon=vendor-tool\nExec=\"/opt/my tools/tool\" %U\n"));
    write(system.filePath("applications/gone.desktop"), entry("Name=Gone\nHidden=true\n"));
    write(system.filePath("applications/link.desktop"), "[Desktop Entry]\nType=Link\nName=A link\nURL=x\n");
    write(system.filePath("applications/broken.desktop"), "Name=No group\n");
    // "env" and its assignments are skipped to reach the real program, and the Name in the second
    // group must not replace "Main".
    write(system.filePath("applications/actions.desktop"),
        entry("Name=Main\nExec=env LANG=C GDK_BACKEND=x11 mainprog --flag\n[Desktop Action new]\nName=Other\n"));
    write(system.filePath("applications/readme.txt"), entry("Name=Not an entry\n"));

    // The folders are given in order of precedence: the viewer exists in both, and the copy in the
    // first one counts.
    DesktopEntryIndex index({home.path(), system.path()}, QStringLiteral("ru_RU.UTF-8"));
    QStringList ids;
    for (const DesktopEntryIndex::Entry &e : index.entries())
        ids << e.id;
    // Three of the eight files written count. The first folder's entry leads, and the viewer
    // appears once.
    QCOMPARE(ids, (QStringList {"org.example.Viewer", "actions", "vendor-tool"}));

    QCOMPARE(index.entry("org.example.Viewer")->name, QStringLiteral("Viewer (mine)"));
    const DesktopEntryIndex::Entry *tool = index.entry("vendor-tool");
    QCOMPARE(tool->name, QStringLiteral("Инструмент"));
    QCOMPARE(tool->icon, QStringLiteral("vendor-tool"));
    QCOMPARE(tool->executableNames, QStringList {"tool"});
    QCOMPARE(index.entry("actions")->name, QStringLiteral("Main"));
    QCOMPARE(index.entry("actions")->executableNames, QStringList {"mainprog"});
    QVERIFY(!index.entry("gone"));
}

void DesktopEntryIndexTest::matchesInOrderOfReliability_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("instanceName");
    QTest::addColumn<QStringList>("executables");
    QTest::addColumn<QString>("expected");
    // by-exec.desktop runs "prog", by-id.desktop is named after class "Prog", by-class.desktop
    // declares StartupWMClass=Prog: the declared class wins over the id, the id over the program.
    QTest::newRow("declared class") << "Prog"
                                    << "prog" << QStringList {"prog"} << "by-class";
    // The class matches nothing, but the instance name equals the declared StartupWMClass, which
    // still goes before the program name.
    QTest::newRow("declared class by instance") << "Other"
                                                << "Prog" << QStringList {"prog"} << "by-class";
    // The program "prog" would lead to by-exec; the id match comes first.
    QTest::newRow("id without regard to case") << "BY-ID"
                                               << "" << QStringList {"prog"} << "by-id";
    // The names are tried in turn, so an unknown first one does not end the search.
    QTest::newRow("program name") << ""
                                  << "" << QStringList {"unknown", "prog"} << "by-exec";
    // "prog-bin" appears just in TryExec, which therefore counts as a name of the program too.
    QTest::newRow("try-exec name") << ""
                                   << "" << QStringList {"prog-bin"} << "by-exec";
    QTest::newRow("nothing") << "Else"
                             << "else" << QStringList {"else"} << "";
}

void DesktopEntryIndexTest::matchesInOrderOfReliability()
{
    QFETCH(QString, className);
    QFETCH(QString, instanceName);
    QFETCH(QStringList, executables);
    QFETCH(QString, expected);
    QTemporaryDir data;
    write(data.filePath("applications/by-exec.desktop"), entry("Name=E\nExec=/usr/bin/prog %f\nTryExec=prog-bin\n"));
    // This entry runs "prog" as well, yet the rows that match by program expect by-exec, so that
    // file has to win the tie.
    write(data.filePath("applications/by-id.desktop"), entry("Name=I\nExec=prog\n"));
    write(data.filePath("applications/by-class.desktop"), entry("Name=C\nExec=other\nStartupWMClass=Prog\n"));
    DesktopEntryIndex index({data.path()}, {});
    const DesktopEntryIndex::Entry *found = index.match(className, instanceName, executables);
    // match() gives null when nothing fits, which the "nothing" row expects as an empty id.
    QCOMPARE(found ? found->id : QString(), expected);
}

void DesktopEntryIndexTest::readsAgainWhenAFolderChanges()
{
    QTemporaryDir data;
    // One index serves the whole test: it must notice the changes below by itself, without being
    // rebuilt or told.
    DesktopEntryIndex index({data.path()}, {});
    QVERIFY(index.entries().isEmpty());
    // The folder did not exist at the first read; installing an application creates it.
    write(data.filePath("applications/new.desktop"), entry("Name=New\n"));
    QCOMPARE(index.entries().size(), 1);
    // The new file lies in a subfolder that did not exist at the last read, so watching the top
    // folder's known files would not be enough.
    write(data.filePath("applications/sub/more.desktop"), entry("Name=More\n"));
    QCOMPARE(index.entries().size(), 2);
    QVERIFY(QFile::remove(data.filePath("applications/new.desktop")));
    QCOMPARE(index.entries().size(), 1);
}

// No widgets or windows are involved, so the test runs without a display.
QTEST_GUILESS_MAIN(DesktopEntryIndexTest)
#include "DesktopEntryIndexTest.moc"
