// Undo of the last batch through the real main window: the menu item, its question, and what it
// puts back or leaves.
#include "BatchUndo.h"
#include "CopyOrMove.h"
#include "Form1.h"
#include "TestMounts.h"
#include "WindowFixture.h"
#include "ui/FileList.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
constexpr int Slot = 2;

// name=content for every file of a folder.
QStringList listed(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        QFile file(dir.filePath(name));
        out << name + QLatin1Char('=') +
                   QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : "?");
    }
    return out;
}
} // namespace

class TestBatchUndo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void undo_data();
    void undo();
    void answerNoKeepsEverything();
    void menuItemEnabledOnlyAfterABatchThatDidSomething();
    void ctrlZ();
    void trashEntryRecognised_data();
    void trashEntryRecognised();
    void fatLetterCase_data();
    void fatLetterCase();

private:
    // The window on a program folder of its own, with a fresh Trash for every test.
    WindowFixture m_window;
    QString trashFolder(const char* sub) const { return m_window.trashFolder(QLatin1String(sub)); }

    // The fixture's folder, host and window as the batch below uses them.
    struct Run
    {
        TestDir& dir;
        ScriptedHost& host;
        Form1* form;
    };
    Run makeRun();
    // The batch as the user runs it: folder, selection, slot texts, a click.
    // replaces: the batch puts files aside in the Trash and says so in its report.
    static bool runBatch(Run& run, const QString& src, const QStringList& selected, const QString& dst,
                         bool move, bool replaces = false,
                         const QString& fixedPart = QStringLiteral("photo"));
};

void TestBatchUndo::init()
{
    m_window.begin();
}

void TestBatchUndo::cleanup()
{
    m_window.end();
}

TestBatchUndo::Run TestBatchUndo::makeRun()
{
    Form1& form = m_window.make(m_window.dir().mkdir(QStringLiteral("program")));
    return Run{m_window.dir(), m_window.host(), &form};
}

bool TestBatchUndo::runBatch(Run& run, const QString& src, const QStringList& selected, const QString& dst,
                             bool move, bool replaces, const QString& fixedPart)
{
    Form1& form = *run.form;
    if (!form.isVisible())
        form.start();
    if (!form.setDirPath(src))
        return false;
    selectNames(form, selected);
    form.CopyPath[Slot]->setText(dst + QLatin1Char('/'));
    form.File_Name[Slot]->setText(fixedPart);
    form.File_No[Slot]->setText(QStringLiteral("1"));
    form.StartRen[Slot]->setEnabled(true);
    form.DelCheck->setChecked(move);
    // The number is set as typed: over a file in the folder the user is asked first, and answers
    // that it is replaced.
    if (replaces)
        run.host.queueAnswers({MsgBox::No, MsgBox::Ok});
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form) && !form.batchRunning() &&
                       run.host.shown().size() == (replaces ? 2 : 0) && run.host.pendingAnswers() == 0;
    run.host.clearShown();
    return ended;
}

void TestBatchUndo::undo_data()
{
    // Files hold their own names; files already in the destination hold "old " and their names.
    // The destination: "other" folder, "same" as the source ("same//": spelled with a doubled
    // separator), "tmpfs".
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("files");    // made in src and all selected
    QTest::addColumn<QStringList>("existing"); // already in the destination
    QTest::addColumn<bool>("move");
    // After the batch: "change NAME" in dst, "take NAME", "remove NAME", "edit NAME" (appended to) or
    // "replace NAME" (another file of the same size and time takes the name) in src, "rename dst" (dst is
    // then the new name), "empty trash", "reuse trash name" (the Trash emptied, then another file put
    // in it under the name the batch's file had there).
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("srcAfter");
    QTest::addColumn<QStringList>("dstAfter");
    QTest::addColumn<QStringList>("trashAfter"); // contents of the files in the Trash
    QTest::addColumn<QStringList>("report");     // the names the one report lists; empty: no report
    QTest::addColumn<QString>("because");        // words its reasons hold

    const QStringList ab{"a.jpg", "b.jpg"};
    const QStringList abAfter{"a.jpg=a.jpg", "b.jpg=b.jpg"};
    const QStringList none;
    const QString changed = QStringLiteral("変更");
    const QString gone = QStringLiteral("見つかりません");
    const QString notInTrash = QStringLiteral("ごみ箱にありません");
    const QString sourceChanged = QStringLiteral("a.jpg が処理の後で変更されています");
    QTest::newRow("copy") << "other" << ab << none << false << "" << abAfter << none
                          << QStringList{"a.jpg", "b.jpg"} << none << "";
    QTest::newRow("copy that replaced a file")
        << "other" << QStringList{"a.jpg"} << QStringList{"photo0001.jpg", "keep.jpg"} << false << ""
        << QStringList{"a.jpg=a.jpg"}
        << QStringList{"keep.jpg=old keep.jpg", "photo0001.jpg=old photo0001.jpg"} << QStringList{"a.jpg"}
        << none << "";
    QTest::newRow("copy over a selected file in its own folder")
        << "same" << QStringList{"a.jpg", "photo0001.jpg"} << none << false << ""
        << QStringList{"a.jpg=a.jpg", "photo0001.jpg=photo0001.jpg"}
        << QStringList{"a.jpg=a.jpg", "photo0001.jpg=photo0001.jpg"} << QStringList{"a.jpg"} << none << "";
    // The same, and then the user changed the new photo0001: the old one lives on only in photo0002,
    // which must neither go to the Trash nor take the changed file's name.
    QTest::newRow("copy over a selected file in its own folder, then the copy changed")
        << "same" << QStringList{"a.jpg", "photo0001.jpg"} << none << false << "change photo0001.jpg"
        << QStringList{"a.jpg=a.jpg", "photo0001.jpg=a.jpg changed", "photo0002.jpg=photo0001.jpg"} << none
        << none << QStringList{"photo0001.jpg", "photo0002.jpg"} << changed;
    // The slot may spell the folder with a doubled separator: still the same names.
    QTest::newRow("copy over a selected file in its own folder spelled with //, then the copy changed")
        << "same//" << QStringList{"a.jpg", "photo0001.jpg"} << none << false << "change photo0001.jpg"
        << QStringList{"a.jpg=a.jpg", "photo0001.jpg=a.jpg changed", "photo0002.jpg=photo0001.jpg"} << none
        << none << QStringList{"photo0001.jpg", "photo0002.jpg"} << changed;
    QTest::newRow("copy whose source is gone since")
        << "other" << QStringList{"a.jpg"} << none << false << "remove a.jpg" << QStringList{"a.jpg=a.jpg"}
        << none << none << none << "";
    // The copy holds the only earlier content of its source: it stays, and undo says why.
    QTest::newRow("copy whose source was edited since")
        << "other" << ab << none << false << "edit a.jpg" << QStringList{"a.jpg=a.jpg edited", "b.jpg=b.jpg"}
        << QStringList{"photo0001.jpg=a.jpg"} << QStringList{"b.jpg"} << QStringList{"photo0001.jpg"}
        << sourceChanged;
    QTest::newRow("copy whose source was replaced since by a file of the same size and time")
        << "other" << ab << none << false << "replace a.jpg" << QStringList{"a.jpg=A.JPG", "b.jpg=b.jpg"}
        << QStringList{"photo0001.jpg=a.jpg"} << QStringList{"b.jpg"} << QStringList{"photo0001.jpg"}
        << sourceChanged;
    QTest::newRow("copy, destination renamed since")
        << "other" << ab << none << false << "rename dst" << abAfter
        << QStringList{"photo0001.jpg=a.jpg", "photo0002.jpg=b.jpg"} << none
        << QStringList{"photo0001.jpg", "photo0002.jpg"} << gone;
    // The file the copy replaced is no longer in the Trash: the copy is all there is at that name.
    QTest::newRow("copy that replaced a file, Trash emptied since")
        << "other" << QStringList{"a.jpg"} << QStringList{"photo0001.jpg"} << false << "empty trash"
        << QStringList{"a.jpg=a.jpg"} << QStringList{"photo0001.jpg=a.jpg"} << none
        << QStringList{"photo0001.jpg"} << notInTrash;
    QTest::newRow("copy that replaced a file, its Trash name taken since")
        << "other" << QStringList{"a.jpg"} << QStringList{"photo0001.jpg"} << false << "reuse trash name"
        << QStringList{"a.jpg=a.jpg"} << QStringList{"photo0001.jpg=a.jpg"} << QStringList{"someone else's"}
        << QStringList{"photo0001.jpg"} << notInTrash;
    QTest::newRow("move, one file system")
        << "other" << ab << none << true << "" << abAfter << none << none << none << "";
    QTest::newRow("move across file systems")
        << "tmpfs" << ab << none << true << "" << abAfter << none << none << none << "";
    QTest::newRow("move that replaced a file")
        << "other" << QStringList{"a.jpg"} << QStringList{"photo0001.jpg"} << true << ""
        << QStringList{"a.jpg=a.jpg"} << QStringList{"photo0001.jpg=old photo0001.jpg"} << none << none << "";
    QTest::newRow("move that replaced a file, Trash emptied since")
        << "other" << QStringList{"a.jpg"} << QStringList{"photo0001.jpg"} << true << "empty trash" << none
        << QStringList{"photo0001.jpg=a.jpg"} << none << QStringList{"photo0001.jpg"} << notInTrash;
    QTest::newRow("move renumbering in place")
        << "same" << ab << none << true << "" << abAfter << abAfter << none << none << "";
    QTest::newRow("move, destination renamed since")
        << "other" << ab << none << true << "rename dst" << none
        << QStringList{"photo0001.jpg=a.jpg", "photo0002.jpg=b.jpg"} << none
        << QStringList{"photo0001.jpg", "photo0002.jpg"} << gone;
    QTest::newRow("copy changed since the batch")
        << "other" << ab << none << false << "change photo0001.jpg" << abAfter
        << QStringList{"photo0001.jpg=a.jpg changed"} << QStringList{"b.jpg"} << QStringList{"photo0001.jpg"}
        << changed;
    QTest::newRow("moved file changed since the batch")
        << "other" << ab << none << true << "change photo0002.jpg" << QStringList{"a.jpg=a.jpg"}
        << QStringList{"photo0002.jpg=b.jpg changed"} << none << QStringList{"photo0002.jpg"} << changed;
    QTest::newRow("old name taken again")
        << "other" << ab << none << true << "take a.jpg" << QStringList{"a.jpg=new", "b.jpg=b.jpg"}
        << QStringList{"photo0001.jpg=a.jpg"} << none << QStringList{"photo0001.jpg"} << "a.jpg";
}

void TestBatchUndo::undo()
{
    QFETCH(QString, where);
    QFETCH(QStringList, files);
    QFETCH(QStringList, existing);
    QFETCH(bool, move);
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, srcAfter);
    QFETCH(QStringList, dstAfter);
    QFETCH(QStringList, trashAfter);
    QFETCH(QStringList, report);
    QFETCH(QString, because);

    Run run = makeRun();
    TestDir& dir = run.dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    QString dst = dir.mkdir(QStringLiteral("dst"));
    std::unique_ptr<Tmpfs> mount;
    if (where == QLatin1String("tmpfs")) {
        mount = std::make_unique<Tmpfs>(dst, 16 * 1024);
        if (!mount->ok())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs to move across file systems: ") +
                             mount->error()));
    } else if (where == QLatin1String("same")) {
        dst = src;
    } else if (where == QLatin1String("same//")) {
        dst = src + QLatin1Char('/');
    }
    for (const QString& name : files)
        dir.createFile(QStringLiteral("src/") + name, name.toUtf8());
    for (const QString& name : existing) {
        QFile file(dst + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old " + name.toUtf8());
    }

    Form1& form = *run.form;
    QVERIFY(!form.mUndo->isEnabled());
    QVERIFY(runBatch(run, src, files, dst, move, !existing.isEmpty()));
    QVERIFY(form.mUndo->isEnabled());
    QCOMPARE(form.File_No[Slot]->text(), QString::number(files.size() + 1));

    // Where the batch put its files; a renamed folder is looked at under its new name.
    QString dstNow = dst;
    if (meanwhile.startsWith(QLatin1String("change "))) {
        QFile file(dst + QLatin1Char('/') + meanwhile.mid(7));
        QVERIFY(file.open(QIODevice::Append));
        file.write(" changed");
    } else if (meanwhile.startsWith(QLatin1String("take "))) {
        dir.createFile(QStringLiteral("src/") + meanwhile.mid(5), "new");
    } else if (meanwhile.startsWith(QLatin1String("edit "))) {
        QFile file(src + QLatin1Char('/') + meanwhile.mid(5));
        QVERIFY(file.open(QIODevice::Append));
        file.write(" edited");
    } else if (meanwhile.startsWith(QLatin1String("replace "))) {
        const QByteArray name = QFile::encodeName(src + QLatin1Char('/') + meanwhile.mid(8));
        struct stat was;
        QCOMPARE(::stat(name.constData(), &was), 0);
        const QString other =
            dir.createFile(QStringLiteral("src/other"), meanwhile.mid(8).toUpper().toUtf8());
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0), 0);
        QCOMPARE(::rename(QFile::encodeName(other).constData(), name.constData()), 0);
    } else if (meanwhile.startsWith(QLatin1String("remove "))) {
        QVERIFY(QFile::remove(src + QLatin1Char('/') + meanwhile.mid(7)));
    } else if (meanwhile == QLatin1String("rename dst")) {
        dstNow = dst + QStringLiteral(" renamed");
        QVERIFY(QDir().rename(dst, dstNow));
    } else if (meanwhile == QLatin1String("empty trash") || meanwhile == QLatin1String("reuse trash name")) {
        // The user empties the Trash: every file the batch put there goes, with its info entry.
        const QStringList inTrash = QDir(trashFolder("files")).entryList(QDir::Files);
        QVERIFY(!inTrash.isEmpty());
        for (const QString& name : inTrash) {
            QVERIFY(QFile::remove(trashFolder("files") + QLatin1Char('/') + name));
            QVERIFY(
                QFile::remove(trashFolder("info") + QLatin1Char('/') + name + QStringLiteral(".trashinfo")));
            // Another file is trashed later and gets the freed name.
            if (meanwhile == QLatin1String("reuse trash name")) {
                QFile other(trashFolder("files") + QLatin1Char('/') + name);
                QVERIFY(other.open(QIODevice::NewOnly));
                other.write("someone else's");
                QFile info(trashFolder("info") + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
                QVERIFY(info.open(QIODevice::NewOnly));
                info.write("[Trash Info]\nPath=/elsewhere/" + name.toUtf8() +
                           "\nDeletionDate=2026-01-01T00:00:00\n");
            }
        }
    }

    run.host.queueAnswers({MsgBox::Yes});
    if (!report.isEmpty())
        run.host.queueAnswers({MsgBox::Ok});
    form.mUndo->trigger();
    QVERIFY(commandEnded(form));

    // The question first: how many, where, which kind.
    QVERIFY(!run.host.shown().isEmpty());
    const ScriptedHost::Shown question = run.host.shown().at(0);
    QCOMPARE(question.title, QStringLiteral("Mavelor"));
    QCOMPARE(question.buttons, MsgBox::YesNo);
    QVERIFY2(question.text.contains(QStringLiteral("%1 個").arg(files.size())), qPrintable(question.text));
    QVERIFY2(question.text.contains(dst + QLatin1Char('/')), qPrintable(question.text));
    QVERIFY2(question.text.contains(move ? QStringLiteral("移動") : QStringLiteral("コピー")),
             qPrintable(question.text));

    QCOMPARE(listed(src), srcAfter);
    if (!where.startsWith(QLatin1String("same")))
        QCOMPARE(listed(dstNow), dstAfter);
    QStringList trashed;
    for (const QString& entry : listed(trashFolder("files")))
        trashed << entry.section(QLatin1Char('='), 1);
    trashed.sort();
    QCOMPARE(trashed, trashAfter);
    // Every file in the Trash keeps its record; a file that came back took its record along.
    QCOMPARE(QDir(trashFolder("info")).entryList(QDir::Files).size(), trashAfter.size());

    // Back to where it was when everything came back; past the files left otherwise.
    QCOMPARE(form.File_No[Slot]->text(),
             report.isEmpty() ? QStringLiteral("1") : QString::number(files.size() + 1));
    QVERIFY(form.isEnabled());
    QVERIFY(!form.mUndo->isEnabled());
    // The file list shows the folder as undo left it.
    QCOMPARE(form.File1->count(), srcAfter.size());

    if (report.isEmpty()) {
        QCOMPARE(run.host.shown().size(), 1);
    } else {
        QCOMPARE(run.host.shown().size(), 2);
        const ScriptedHost::Shown& shown = run.host.shown().at(1);
        QCOMPARE(shown.buttons, MsgBox::OkOnly);
        QCOMPARE(shown.title, QStringLiteral("Mavelor"));
        QVERIFY2(shown.text.startsWith(QStringLiteral("%1 個").arg(report.size())), qPrintable(shown.text));
        for (const QString& name : report)
            QVERIFY2(shown.text.contains(name + QLatin1Char(':')), qPrintable(shown.text));
        QVERIFY2(shown.text.contains(because), qPrintable(shown.text));
    }
}

void TestBatchUndo::answerNoKeepsEverything()
{
    Run run = makeRun();
    const QString src = run.dir.mkdir(QStringLiteral("src"));
    const QString dst = run.dir.mkdir(QStringLiteral("dst"));
    run.dir.createFile(QStringLiteral("src/a.jpg"), "a");
    QVERIFY(runBatch(run, src, {"a.jpg"}, dst, true));
    Form1& form = *run.form;
    form.File_No[Slot]->setText(QStringLiteral("2"));
    const auto before = run.dir.checksums();

    run.host.queueAnswers({MsgBox::No});
    form.mUndo->trigger();
    QCOMPARE(run.host.shown().size(), 1);
    QCOMPARE(run.dir.checksums(), before);
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("2"));
    // Asked again later, the same batch can still be taken back.
    QVERIFY(form.mUndo->isEnabled());
    run.host.queueAnswers({MsgBox::Yes});
    form.mUndo->trigger();
    QVERIFY(commandEnded(form));
    QCOMPARE(listed(src), QStringList{"a.jpg=a"});
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("1"));
}

void TestBatchUndo::menuItemEnabledOnlyAfterABatchThatDidSomething()
{
    Run run = makeRun();
    Form1& form = *run.form;
    // Nothing to undo before the first batch.
    QVERIFY(!form.mUndo->isEnabled());
    const QString src = run.dir.mkdir(QStringLiteral("src"));
    const QString dst = run.dir.mkdir(QStringLiteral("dst"));
    run.dir.createFile(QStringLiteral("src/a.jpg"), "a");
    // A batch that did nothing leaves nothing to undo.
    QVERIFY(runBatch(run, src, {}, dst, false));
    QVERIFY(!form.mUndo->isEnabled());
    QVERIFY(runBatch(run, src, {"a.jpg"}, dst, false));
    QVERIFY(form.mUndo->isEnabled());
    // Only the last batch counts: one that did nothing takes the chance away.
    QVERIFY(runBatch(run, src, {}, dst, false));
    QVERIFY(!form.mUndo->isEnabled());
}

void TestBatchUndo::ctrlZ()
{
    Run run = makeRun();
    const QString src = run.dir.mkdir(QStringLiteral("src"));
    const QString dst = run.dir.mkdir(QStringLiteral("dst"));
    run.dir.createFile(QStringLiteral("src/a.jpg"), "a");
    QVERIFY(runBatch(run, src, {"a.jpg"}, dst, false));
    Form1& form = *run.form;
    QVERIFY(form.mUndo->isEnabled());

    // In a text box Ctrl+Z takes back the typing and asks nothing.
    QLineEdit* box = form.File_Name[0];
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("abc"));
    QCOMPARE(box->text(), QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY2(box->text() != QLatin1String("abc"), qPrintable(box->text()));
    QVERIFY(run.host.shown().isEmpty());
    QCOMPARE(run.dir.files(QStringLiteral("dst")), QStringList{"photo0001.jpg"});

    // Elsewhere it is the menu item: it asks.
    form.CmdEnd->setFocus();
    run.host.queueAnswers({MsgBox::No});
    QTest::keyClick(form.CmdEnd, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(run.host.shown().size(), 1);
    QCOMPARE(run.host.shown().at(0).buttons, MsgBox::YesNo);
    QCOMPARE(run.dir.files(QStringLiteral("dst")), QStringList{"photo0001.jpg"});
}

// Before undo takes a copy away, the file it replaced must still be in the Trash as recorded: else
// the copy would go and nothing come back in its place.
void TestBatchUndo::trashEntryRecognised_data()
{
    // How the file the batch put in the Trash, or its info entry, differs now from its record.
    QTest::addColumn<QString>("differs");
    QTest::addColumn<bool>("restored");

    QTest::newRow("not at all") << "" << true;
    QTest::newRow("file's inode") << "inode" << false;
    QTest::newRow("file's time") << "time" << false;
    // An info entry written anew is still this file's while it names the place it came from.
    QTest::newRow("info entry's inode") << "info inode" << true;
    QTest::newRow("info entry's time") << "info time" << true;
    QTest::newRow("info entry of another place") << "info place" << false;
}

void TestBatchUndo::trashEntryRecognised()
{
    QFETCH(QString, differs);
    QFETCH(bool, restored);

    TestDir& dir = m_window.dir();
    dir.mkdir(QStringLiteral("src"));
    dir.mkdir(QStringLiteral("dst"));
    const QString source = dir.createFile(QStringLiteral("src/a.jpg"), "a");
    const QString target = dir.createFile(QStringLiteral("dst/photo0001.jpg"), "old");
    const FileResult copied = copyFile(source, target, ExistingTarget::ToTrash);
    QVERIFY(copied.ok());
    QVERIFY(!copied.trashed.isEmpty());

    BatchRecordItem item{source, target, true, copied.written, copied.trashed, copied.sourceRead};
    if (differs == QLatin1String("inode"))
        item.trashed.stamp.id.inode += 1000;
    else if (differs == QLatin1String("time"))
        item.trashed.stamp.mtimeNs += 1;
    else if (differs == QLatin1String("info inode"))
        item.trashed.infoStamp.id.inode += 1000;
    else if (differs == QLatin1String("info time"))
        item.trashed.infoStamp.mtimeNs += 1;
    else if (differs == QLatin1String("info place")) {
        QFile info(copied.trashed.info);
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write("[Trash Info]\nPath=/elsewhere/photo0001.jpg\nDeletionDate=2026-01-01T00:00:00\n");
    }
    BatchRecord record;
    record.items = {item};
    const auto before = dir.checksums();

    const UndoOutcome outcome = undoBatch(record);
    if (restored) {
        QVERIFY(outcome.left.isEmpty());
        QCOMPARE(outcome.undone, 1);
        QCOMPARE(listed(dir.filePath(QStringLiteral("dst"))), QStringList{"photo0001.jpg=old"});
        // The copy went to the Trash, under whatever name was free there.
        const QStringList inTrash = listed(trashFolder("files"));
        QCOMPARE(inTrash.size(), 1);
        QVERIFY2(inTrash.at(0).endsWith(QLatin1String("=a")), qPrintable(inTrash.at(0)));
    } else {
        // Left whole: the copy at its name, the file it replaced in the Trash with its info entry.
        QCOMPARE(outcome.undone, 0);
        QCOMPARE(outcome.left.size(), 1);
        QCOMPARE(outcome.left.at(0).failure.fault, Fault::NotRestored);
        QCOMPARE(outcome.left.at(0).failure.cause, Fault::NotInTrash);
        QCOMPARE(dir.checksums(), before);
        QVERIFY(QFile::exists(copied.trashed.path));
        QVERIFY(QFile::exists(copied.trashed.info));
    }
}

// On a medium that ignores letter case, X0001.JPG given the name x0001.JPG in its own folder: a
// copy has nothing to write and leaves nothing to undo; a move gives it the new spelling, and undo
// gives it its old one back.
void TestBatchUndo::fatLetterCase_data()
{
    copyAndMoveRows();
}

void TestBatchUndo::fatLetterCase()
{
    QFETCH(bool, move);
    Run run = makeRun();
    const QString fat = run.dir.mkdir(QStringLiteral("fat"));
    FatMount mount(run.dir.filePath(QStringLiteral("fat.img")), fat);
    if (!mount.ok())
        QSKIP(qPrintable(QStringLiteral("no FAT medium through FUSE: ") + mount.error()));
    const QStringList files{"X0001.JPG", "y.jpg"};
    for (const QString& name : files) {
        QFile file(fat + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::NewOnly) && file.write(name.toUtf8()) == name.size());
    }
    const QStringList before = listed(fat);

    QVERIFY(runBatch(run, fat, files, fat, move, false, QStringLiteral("x")));
    const QStringList afterBatch = move
                                       ? QStringList{"x0001.JPG=X0001.JPG", "x0002.jpg=y.jpg"}
                                       : QStringList{"X0001.JPG=X0001.JPG", "x0002.jpg=y.jpg", "y.jpg=y.jpg"};
    QCOMPARE(listed(fat), afterBatch);

    run.host.queueAnswers({MsgBox::Yes});
    run.form->mUndo->trigger();
    QVERIFY(commandEnded(*run.form));
    // Asked about the files written: the copy onto its own name wrote nothing.
    QVERIFY(!run.host.shown().isEmpty());
    const QString question = run.host.shown().at(0).text;
    QVERIFY2(question.contains(QStringLiteral("%1 個").arg(move ? 2 : 1)), qPrintable(question));
    // Everything back, under its old spelling, and nothing to report.
    QCOMPARE(run.host.shown().size(), 1);
    QCOMPARE(listed(fat), before);
    QCOMPARE(run.form->File_No[Slot]->text(), QStringLiteral("1"));
}

QTEST_MAIN(TestBatchUndo)
#include "tst_batchundo.moc"
