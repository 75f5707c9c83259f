/*
 * Tests how ProgramPlaces picks the list-file and manual folders from a program folder and a
 * configuration folder, how it prepares the list file's folder before a save, and a whole first
 * save through saveDestinations. Each data-driven test builds a small tree in a TestDir from entry
 * strings and resolves the table's folder names against that tree. It then compares the results
 * after QDir::cleanPath and checks that the tree's checksums did not change. TreeHost routes the
 * host's list-file questions to ProgramPlaces, so the save test follows the same decision as the
 * program.
 */
#include "DestinationSave.h"
#include "FakeSlots.h"
#include "ProgramPlaces.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "Texts.h"
#include "WorkValue.h"

#include <QFile>
#include <QtTest>

namespace {
// Builds a tree from entries: "a/b" a file, "a/b/" a folder, "a/b -> target" a symbolic link.
bool buildTree(TestDir& dir, const QStringList& entries)
{
    for (const QString& entry : entries) {
        // The link form is checked first, so an entry such as "a -> b/" becomes a link and not a
        // folder.
        if (entry.contains(QStringLiteral(" -> "))) {
            const QString name = entry.section(QStringLiteral(" -> "), 0, 0);
            const QString target = entry.section(QStringLiteral(" -> "), 1);
            // Makes the link's parent folder first, because QFile::link does not create it:
            // "usr/bin/mavelor.ini" gives "usr/bin".
            dir.mkdir(name.section(u'/', 0, -2));
            // The target is passed as written and not resolved against the tree, so
            // "/nonexistent/mavelor.ini" stays absolute and leaves a dangling link. A failed link
            // ends the build with false, which makes the caller's QVERIFY fail.
            if (!QFile::link(target, dir.filePath(name)))
                return false;
        } else if (entry.endsWith(u'/')) {
            // A trailing '/' marks a folder that stays empty, as the rows that test a missing
            // manual need.
            dir.mkdir(entry);
        } else {
            dir.createFile(entry, "x\r\n");
        }
    }
    return true;
}

// A folder of the table: relative to the tree, "<config>" for the configuration folder, or absolute.
QString resolve(const TestDir& dir, const QString& configFolder, const QString& name)
{
    // "<config>" maps to the configuration folder, which is empty when the row says none is known;
    // such rows never expect "<config>".
    if (name == QLatin1String("<config>"))
        return configFolder;
    if (name.startsWith(u'/'))
        return name;
    // A relative name is joined to the tree, so "usr/bin" becomes the TestDir path plus
    // "/usr/bin".
    return dir.filePath(name);
}

// A desktop host whose program lives in a prepared tree: the decision as the program makes it.
class TreeHost : public ScriptedHost
{
public:
    TreeHost(const QString& programFolder, QString configFolder)
        : ScriptedHost(programFolder), m_config(std::move(configFolder))
    {
    }
    // ProgramPlaces::decide runs on every call and reads the tree as it is at that moment.
    QString listFileFolder() const override
    {
        return ProgramPlaces::decide(programFolder(), m_config).listFileFolder;
    }
    Result prepareListFile(const QString& fileName) override
    {
        // Passes the configuration folder, so the first save can make that folder and no other.
        return ProgramPlaces::prepareListFile(fileName, m_config);
    }

private:
    QString m_config;
};
} // namespace

class TestProgramPlaces : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decide_data();
    void decide();
    void prepareListFile_data();
    void prepareListFile();
    void firstSaveOfInstalledCopy_data();
    void firstSaveOfInstalledCopy();
};

void TestProgramPlaces::decide_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("configKnown");
    QTest::addColumn<QString>("listFolder");
    QTest::addColumn<QString>("manualFolder");
    QTest::addColumn<bool>("installed");

    const QString cfg = QStringLiteral("<config>");
    // An installed layout: the program in usr/bin and its readme.txt in usr/share/mavelor.
    const QStringList installedTree{QStringLiteral("usr/bin/mavelor"),
                                    QStringLiteral("usr/share/mavelor/readme.txt")};

    QTest::newRow("portable folder") << QStringList{QStringLiteral("app/mavelor"),
                                                    QStringLiteral("app/readme.txt")}
                                     << "app" << true << "app"
                                     << "app" << false;
    QTest::newRow("portable folder with its list file")
        << QStringList{QStringLiteral("app/mavelor"), QStringLiteral("app/readme.txt"),
                       QStringLiteral("app/mavelor.ini")}
        << "app" << true << "app"
        << "app" << false;
    // Only this complete layout, with a known configuration folder, counts as installed and moves
    // the list file to the configuration folder.
    QTest::newRow("installed prefix")
        << installedTree << "usr/bin" << true << cfg << "usr/share/mavelor" << true;
    QTest::newRow("installed, trailing separator")
        << installedTree << "usr/bin/" << true << cfg << "usr/share/mavelor" << true;
    // An existing mavelor.ini beside the program keeps the list file there and clears installed,
    // yet the manual is still found in share.
    QTest::newRow("installed, list file next to the program")
        << (installedTree + QStringList{QStringLiteral("usr/bin/mavelor.ini")}) << "usr/bin" << true
        << "usr/bin"
        << "usr/share/mavelor" << false;
    // A dangling link counts as an existing list file, even though its target is missing.
    QTest::newRow("installed, dangling link as list file")
        << (installedTree + QStringList{QStringLiteral("usr/bin/mavelor.ini -> /nonexistent/mavelor.ini")})
        << "usr/bin" << true << "usr/bin"
        << "usr/share/mavelor" << false;
    // With no configuration folder there is nowhere else to save, so the list file stays beside
    // the program.
    QTest::newRow("installed, no configuration folder known")
        << installedTree << "usr/bin" << false << "usr/bin"
        << "usr/share/mavelor" << false;
    // share/mavelor exists but has no readme.txt, so the manual falls back to the program folder.
    QTest::newRow("bin without the installed manual")
        << QStringList{QStringLiteral("usr/bin/mavelor"), QStringLiteral("usr/share/mavelor/")} << "usr/bin"
        << true << "usr/bin"
        << "usr/bin" << false;
    // A folder named readme.txt is not accepted as the manual.
    QTest::newRow("installed manual is a folder")
        << QStringList{QStringLiteral("usr/bin/mavelor"), QStringLiteral("usr/share/mavelor/readme.txt/")}
        << "usr/bin" << true << "usr/bin"
        << "usr/bin" << false;
    QTest::newRow("manual in another package's folder")
        << QStringList{QStringLiteral("usr/bin/mavelor"), QStringLiteral("usr/share/doc/mavelor/readme.txt")}
        << "usr/bin" << true << "usr/bin"
        << "usr/bin" << false;
    // ../share/mavelor exists from here, but the program does not run from a bin folder.
    QTest::newRow("data folder beside a folder that is not bin")
        << QStringList{QStringLiteral("opt/tools/mavelor"), QStringLiteral("opt/share/mavelor/readme.txt")}
        << "opt/tools" << true << "opt/tools"
        << "opt/tools" << false;
    // Only a folder named exactly bin counts; "mybin" does not.
    QTest::newRow("folder named like bin inside a name")
        << QStringList{QStringLiteral("x/mybin/mavelor"), QStringLiteral("x/share/mavelor/readme.txt")}
        << "x/mybin" << true << "x/mybin"
        << "x/mybin" << false;
    // An empty tree and the absolute "/" test the top of the file system, where no parent folder
    // exists.
    QTest::newRow("root folder") << QStringList{} << "/" << true << "/"
                                 << "/" << false;
}

void TestProgramPlaces::decide()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, program);
    QFETCH(bool, configKnown);
    QFETCH(QString, listFolder);
    QFETCH(QString, manualFolder);
    QFETCH(bool, installed);
    TestDir dir;
    QVERIFY(buildTree(dir, tree));
    // The configuration folder lies inside the tree but is never created; the check at the end
    // confirms that decide does not make it.
    const QString config = configKnown ? dir.filePath(QStringLiteral("home/.config/Mavelor")) : QString();
    const QString programFolder = resolve(dir, config, program);
    const auto before = dir.checksums();

    const ProgramPlaces::Places places = ProgramPlaces::decide(programFolder, config);

    // Cleaning lets "usr/bin/" match "usr/bin", as the trailing-separator row needs.
    const auto clean = [](const QString& folder) { return QDir::cleanPath(folder); };
    QCOMPARE(clean(places.listFileFolder), clean(resolve(dir, config, listFolder)));
    QCOMPARE(clean(places.manualFolder), clean(resolve(dir, config, manualFolder)));
    QCOMPARE(places.installed, installed);
    // Deciding never makes anything, the configuration folder included.
    QCOMPARE(dir.checksums(), before);
    QVERIFY(!dir.exists(QStringLiteral("home")));
}

void TestProgramPlaces::prepareListFile_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("listFile");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("madeFolder");   // a folder that exists afterwards, or empty
    QTest::addColumn<QString>("absentFolder"); // a folder that must not have been made, or empty

    QTest::newRow("first save makes the folder and its parents")
        << QStringList{} << "home/.config/Mavelor"
        << "home/.config/Mavelor/mavelor.ini" << true << "home/.config/Mavelor" << QString();
    QTest::newRow("folder already there")
        << QStringList{QStringLiteral("home/.config/Mavelor/")} << "home/.config/Mavelor"
        << "home/.config/Mavelor/mavelor.ini" << true << "home/.config/Mavelor" << QString();
    QTest::newRow("configuration folder given with a trailing separator")
        << QStringList{} << "home/.config/Mavelor/"
        << "home/.config/Mavelor/mavelor.ini" << true << "home/.config/Mavelor" << QString();
    // The list file is outside the configuration folder: preparing succeeds but does not make
    // "gone".
    QTest::newRow("a missing program folder is not made")
        << QStringList{} << "home/.config/Mavelor"
        << "gone/mavelor.ini" << true << QString() << "gone";
    // With no configuration folder known, nothing is made and the result is still a success.
    QTest::newRow("no configuration folder known")
        << QStringList{} << QString() << "home/.config/Mavelor/mavelor.ini" << true << QString() << "home";
    // A file at home/.config blocks the folder, so preparing fails and nothing is made under it.
    QTest::newRow("a file stands in the way")
        << QStringList{QStringLiteral("home/.config")} << "home/.config/Mavelor"
        << "home/.config/Mavelor/mavelor.ini" << false << QString() << "home/.config/Mavelor";
}

void TestProgramPlaces::prepareListFile()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, config);
    QFETCH(QString, listFile);
    QFETCH(bool, ok);
    QFETCH(QString, madeFolder);
    QFETCH(QString, absentFolder);
    TestDir dir;
    QVERIFY(buildTree(dir, tree));
    const auto before = dir.checksums();

    // An empty config cell is passed as a null QString and not as dir.filePath(""), so it means
    // "none known".
    const Result result = ProgramPlaces::prepareListFile(dir.filePath(listFile),
                                                         config.isEmpty() ? QString() : dir.filePath(config));

    QCOMPARE(result.ok(), ok);
    // The fault text is empty exactly when the result is a success.
    QCOMPARE(Texts::fault(result).isEmpty(), ok);
    if (!madeFolder.isEmpty())
        QVERIFY(QFileInfo(dir.filePath(madeFolder)).isDir());
    if (!absentFolder.isEmpty())
        QVERIFY(!QFileInfo(dir.filePath(absentFolder)).isDir());
    // Only folders are made: no file appears, none changes.
    QCOMPARE(dir.checksums(), before);
}

void TestProgramPlaces::firstSaveOfInstalledCopy_data()
{
    QTest::addColumn<bool>("blocked");
    QTest::newRow("configuration folder made") << false;
    QTest::newRow("a file in its place") << true;
}

// The save of an installed copy: the list file goes to the configuration folder, which the first save
// makes; when it cannot be made the user is told and nothing is written anywhere.
void TestProgramPlaces::firstSaveOfInstalledCopy()
{
    QFETCH(bool, blocked);
    TestDir dir;
    QVERIFY(
        buildTree(dir, {QStringLiteral("usr/bin/mavelor"), QStringLiteral("usr/share/mavelor/readme.txt")}));
    if (blocked)
        dir.createFile(QStringLiteral("home/.config"), "not a folder");
    const QString config = dir.filePath(QStringLiteral("home/.config/Mavelor"));
    TreeHost host(dir.filePath(QStringLiteral("usr/bin")), config);
    // Two answers are queued: the success case shows one box, and the blocked case shows a second
    // one for the failure.
    host.queueAnswers({MsgBox::Ok, MsgBox::Ok});
    QCOMPARE(host.listFileFolder(), config);
    // Only the usr part is watched, since a successful save adds files under home.
    const auto installedBefore = dir.checksums(QStringLiteral("usr"));

    Workspace ws;
    ws.IniFile = WorkValue::text(config + QStringLiteral("/mavelor.ini"));
    // Only the first of SlotCount destinations is filled; the rest stay empty.
    QStringList destinations(SlotCount, QString());
    destinations[0] = QStringLiteral("/photos/");
    const FakeSlots slots(destinations);
    const SaveOutcome outcome = saveDestinations(ws, slots, host, Texts::listFile());

    QCOMPARE(dir.checksums(QStringLiteral("usr")), installedBefore);
    if (blocked) {
        QCOMPARE(int(outcome), int(SaveOutcome::Failed));
        QCOMPARE(host.shown().size(), 2);
        // The second box is the save-failure message, and it names the list file's path.
        QVERIFY(host.shown()[1].text.contains(QStringLiteral("ファイルを保存できませんでした")));
        QVERIFY(host.shown()[1].text.contains(ws.IniFile.toText()));
        // The blocking file keeps its content, so the failed save wrote nothing over it.
        QCOMPARE(dir.read(QStringLiteral("home/.config")), QByteArray("not a folder"));
    } else {
        QCOMPARE(int(outcome), int(SaveOutcome::Saved));
        QCOMPARE(host.shown().size(), 1);
        // The file's bytes must equal listFileBytes for the same destinations.
        QCOMPARE(dir.read(QStringLiteral("home/.config/Mavelor/mavelor.ini")), listFileBytes(destinations));
    }
    QVERIFY(!host.unexpectedBox());
}

QTEST_GUILESS_MAIN(TestProgramPlaces)
#include "tst_programplaces.moc"
