// The installed program, started from a tree installed into a temporary DESTDIR, with its windows
// driven from inside (see ui_driver.cpp) and XDG_CONFIG_HOME pointing at a temporary folder.
#include "TestDir.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// One run as the test sees it, filled from the driver's report lines; the defaults make a run that
// never reported look like a failed one, with exitCode -1, left false and every list empty.
struct Run
{
    int exitCode = -1;
    QStringList boxes;
    // The texts of slot0 to slot15 in the order the driver wrote them, so index 0 is the first
    // slot.
    QStringList slots;
    QStringList manual;
    QString desktopFileName;
    QStringList mainIcon;
    QStringList manualIcon;
    // Set by the "leaving" line, which the driver writes just before it clicks End.
    bool left = false;
};

// Every entry under a folder with what identifies its state: files by content and mode, links by target.
QMap<QString, QString> snapshot(const QString& root)
{
    QMap<QString, QString> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Permissions go in as a hex number, so a changed mode counts as a change even when the
        // content stays the same.
        QString state = QString::number(int(info.permissions()), 16);
        // The link test comes first because QFileInfo::isDir follows links: a link to a folder
        // would otherwise be recorded as a plain folder.
        if (info.isSymLink())
            state += QStringLiteral(" link ") + info.symLinkTarget();
        else if (info.isDir())
            state += QStringLiteral(" dir");
        else
            state += u' ' + QString::fromLatin1(fileChecksum(path)) + u' ' + QString::number(info.size());
        // Keys are relative to root, so two snapshots of one tree compare entry by entry, and the
        // keys of a home read as "config/Mavelor" and the like.
        entries.insert(QDir(root).relativeFilePath(path), state);
    }
    return entries;
}

QStringList rowsOf(const QByteArray& bytes)
{
    // The readme's rows end in CRLF: "a\r\nb\r\n" splits into a, b and an empty row, and that
    // trailing empty row is dropped.
    QStringList rows = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    if (!rows.isEmpty() && rows.last().isEmpty())
        rows.removeLast();
    return rows;
}
} // namespace

class TestInstalled : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void firstSaveGoesToTheConfigurationFolder();
    void manualAndIconsAreTheInstalledOnes();
    void listFileNextToTheProgramWins();

private:
    // Starts the program with the driver preloaded and waits for it to end; a non-empty saveFolder
    // makes the driver put that folder into the first slot and save before leaving.
    Run runProgram(const QString& program, const QString& configHome, const QString& saveFolder = QString());

    QString m_root;    // the DESTDIR of the install
    QString m_prefix;  // the prefix inside it
    QString m_program; // the installed program
};

void TestInstalled::initTestCase()
{
    // The prefix is appended to the root, so a root of /tmp/stage and a prefix of /usr give
    // /tmp/stage/usr/bin for the program.
    m_root = qEnvironmentVariable("MAVELOR_STAGE_ROOT");
    m_prefix = m_root + qEnvironmentVariable("MAVELOR_INSTALL_PREFIX");
    m_program = m_prefix + QStringLiteral("/bin/mavelor");
    QVERIFY2(QFileInfo(m_program).isExecutable(), qPrintable(m_program));
    QVERIFY(QFileInfo(qEnvironmentVariable("MAVELOR_DRIVER")).isFile());
}

Run TestInstalled::runProgram(const QString& program, const QString& configHome, const QString& saveFolder)
{
    // The report lives in a temporary folder that is removed when the function returns, so it is
    // read before then.
    QTemporaryDir work;
    const QString reportFile = work.filePath(QStringLiteral("report"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_PRELOAD"), qEnvironmentVariable("MAVELOR_DRIVER"));
    env.insert(QStringLiteral("MAVELOR_DRIVER_REPORT"), reportFile);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A value inherited from the test's own environment would make every run save; only runs given
    // a saveFolder may set it.
    env.remove(QStringLiteral("MAVELOR_DRIVER_SAVE"));
    if (!saveFolder.isEmpty())
        env.insert(QStringLiteral("MAVELOR_DRIVER_SAVE"), saveFolder);

    QProcess process;
    process.setProcessEnvironment(env);
    // Anything the program writes relative to its working folder lands in the temporary folder,
    // outside the home that is snapshotted.
    process.setWorkingDirectory(work.path());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {});
    Run run;
    // After 60 seconds the program is killed and the default Run comes back, which fails every
    // later check.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        qWarning("the program did not end");
        return run;
    }
    // A crash gives -1 as well, so the caller's comparison with 0 fails whether the program timed
    // out or crashed.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    QFile file(reportFile);
    if (!file.open(QIODevice::ReadOnly))
        return run;
    // The report ends in a newline, so the last piece is empty; its empty key matches nothing and
    // is ignored.
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QString key = line.section(u'=', 0, 0);
        // section(u'=', 1) keeps everything after the first '=', so a value that contains '='
        // arrives whole.
        const QString value = line.section(u'=', 1);
        if (key == QLatin1String("box"))
            run.boxes << value;
        else if (key.startsWith(QLatin1String("slot")))
            run.slots << value;
        else if (key == QLatin1String("manual"))
            run.manual << value;
        else if (key == QLatin1String("desktopFileName"))
            run.desktopFileName = value;
        else if (key == QLatin1String("mainIcon"))
            run.mainIcon = value.split(u',');
        else if (key == QLatin1String("manualIcon"))
            run.manualIcon = value.split(u',');
        else if (key == QLatin1String("leaving"))
            run.left = true;
        else if (key == QLatin1String("error"))
            qWarning("driver: %s", qPrintable(value));
    }
    return run;
}

// First start: nothing is made. First save: the list file appears in the configuration folder.
// Second start: it is loaded, and leaving asks nothing. The installed tree never changes.
void TestInstalled::firstSaveGoesToTheConfigurationFolder()
{
    TestDir home;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString listFile = config + QStringLiteral("/Mavelor/mavelor.ini");
    const QString photos = home.mkdir(QStringLiteral("photos")) + u'/';
    // Taken before any run; each run is then checked to leave the installed tree exactly as it
    // was.
    const auto installed = snapshot(m_root);

    const Run first = runProgram(m_program, config);
    QCOMPARE(first.exitCode, 0);
    QVERIFY(first.left);
    // A fresh configuration folder has no list file, so all 16 slots start empty.
    QCOMPARE(first.slots, QStringList(16, QString()));
    QCOMPARE(first.boxes, QStringList());
    QVERIFY(!QFileInfo::exists(listFile));
    QCOMPARE(snapshot(m_root), installed);

    // Index 0 of the expected list is the slot the driver fills with photos.
    const Run saving = runProgram(m_program, config, photos);
    QCOMPARE(saving.exitCode, 0);
    QVERIFY(saving.left);
    // The save's confirmation and nothing else: the exit check finds the file as saved.
    QCOMPARE(saving.boxes, QStringList{QStringLiteral("ファイルを上書きします。")});
    QFile saved(listFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QStringList expected(16, QString());
    expected[0] = photos;
    QCOMPARE(saved.readAll(), listFileBytes(expected));
    QCOMPARE(snapshot(m_root), installed);

    // No save folder is given, so the slots must show the saved list just as it was written.
    const Run second = runProgram(m_program, config);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.slots, expected);
    QCOMPARE(second.boxes, QStringList());
    QCOMPARE(snapshot(m_root), installed);
    // Comparing keys shows that the home holds only the list file, its folders and photos, with no
    // other file left behind.
    QCOMPARE(snapshot(home.path()).keys(),
             (QStringList{QStringLiteral("config"), QStringLiteral("config/Mavelor"),
                          QStringLiteral("config/Mavelor/mavelor.ini"), QStringLiteral("photos")}));
}

void TestInstalled::manualAndIconsAreTheInstalledOnes()
{
    TestDir home;
    QFile readme(m_prefix + QStringLiteral("/share/mavelor/readme.txt"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QStringList rows = rowsOf(readme.readAll());
    // With more than ten rows required, an empty or cut-short manual cannot pass the equality
    // below by accident.
    QVERIFY(rows.size() > 10);

    const Run run = runProgram(m_program, home.path());
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.manual, rows);
    QCOMPARE(run.desktopFileName, QStringLiteral("org.example.mavelor"));
    // The windows carry the flag in every size the icon theme gets, the task bar's too.
    const QStringList sizes{QStringLiteral("16"), QStringLiteral("24"), QStringLiteral("32"),
                            QStringLiteral("48"), QStringLiteral("64"), QStringLiteral("128"),
                            QStringLiteral("256")};
    // The driver joins the widths of windowIcon().availableSizes() with commas, and they are split
    // back here.
    QCOMPARE(run.mainIcon, sizes);
    QCOMPARE(run.manualIcon, sizes);
}

// An installed copy with mavelor.ini beside it is used portably: the list file there is loaded and
// the configuration folder is left alone; the manual is still the installed one.
void TestInstalled::listFileNextToTheProgramWins()
{
    TestDir copy;
    // The copy gets only the program and the readme in a fresh usr tree, with nothing from the
    // staged install beside it.
    const QString bin = copy.mkdir(QStringLiteral("usr/bin"));
    QVERIFY(QFile::copy(m_program, bin + QStringLiteral("/mavelor")));
    copy.mkdir(QStringLiteral("usr/share/mavelor"));
    QVERIFY(QFile::copy(m_prefix + QStringLiteral("/share/mavelor/readme.txt"),
                        copy.filePath(QStringLiteral("usr/share/mavelor/readme.txt"))));
    QStringList slots(16, QString());
    // Index 2 is the third slot, so a loaded list cannot be mistaken for an empty one or for the
    // first slot's save.
    slots[2] = copy.mkdir(QStringLiteral("beside")) + u'/';
    writeListFile(bin, listFileBytes(slots));
    const QString config = copy.filePath(QStringLiteral("config"));

    const Run run = runProgram(bin + QStringLiteral("/mavelor"), config);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.slots, slots);
    QCOMPARE(run.boxes, QStringList());
    QVERIFY(run.manual.size() > 10);
    // The configuration folder is named but never created; a program that fell back to it would
    // make it exist.
    QVERIFY(!QFileInfo::exists(config));
}

QTEST_GUILESS_MAIN(TestInstalled)
#include "tst_installed.moc"
