// The batch through the real main window: a click on StartRen(i) with files selected in File1.
#include "BatchChecks.h"
#include "BatchProgress.h"
#include "BatchRun.h"
#include "CopyOrMove.h"
#include "Form1.h"
#include "SlotBatch.h"
#include "TestMounts.h"
#include "WindowFixture.h"
#include "WorkerGate.h"
#include "ui/FileList.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
constexpr int Slot = 3;

// Files made and selected in src/ (each holding its own name unless made before), the slot aimed at dst/.
struct BatchSetup
{
    explicit BatchSetup(WindowFixture& window)
        : dir(window.dir()), dst(dir.mkdir(QStringLiteral("dst"))),
          form(&window.make(dir.mkdir(QStringLiteral("program")))), host(window.host())
    {
    }
    TestDir& dir;
    QString dst;
    Form1* form;
    ScriptedHost& host;

    bool prepare(const QStringList& names = {"a.txt", "b.txt"}, const QString& fixedPart = QString(),
                 const QString& number = QStringLiteral("1"))
    {
        const QString src = dir.mkdir(QStringLiteral("src"));
        // Files made beforehand keep their contents.
        for (const QString& name : names) {
            if (!dir.exists(QStringLiteral("src/") + name))
                dir.createFile(QStringLiteral("src/") + name, name.toUtf8());
        }
        form->start();
        if (!form->setDirPath(src))
            return false;
        selectNames(*form, names);
        form->CopyPath[Slot]->setText(dst + QLatin1Char('/'));
        form->File_Name[Slot]->setText(fixedPart);
        form->File_No[Slot]->setText(number);
        form->StartRen[Slot]->setEnabled(true);
        return true;
    }
};

BatchProgress* visibleProgress()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<BatchProgress*>(w); progress && progress->isVisible())
            return progress;
    }
    return nullptr;
}

// What the progress window showed.
struct ProgressLook
{
    bool seen = false;
    QString title;
    QPoint centreOffset; // from the main window's centre
    QString count;
    QString name;
    int bar = -1; // thousandths
    QString speed;
    QString timeLeft;
    QString cancelText;
    QStringList unnamed; // parts without an accessible name
};

ProgressLook lookAt(const Form1& form, BatchProgress* progress)
{
    ProgressLook look;
    look.seen = true;
    look.title = progress->windowTitle();
    look.centreOffset = progress->frameGeometry().center() - form.frameGeometry().center();
    look.count = progress->findChild<QLabel*>(QStringLiteral("BatchCount"))->text();
    look.name = progress->findChild<QLabel*>(QStringLiteral("BatchName"))->text();
    look.bar = progress->findChild<QProgressBar*>()->value();
    look.speed = progress->findChild<QLabel*>(QStringLiteral("BatchSpeed"))->text();
    look.timeLeft = progress->findChild<QLabel*>(QStringLiteral("BatchTimeLeft"))->text();
    look.cancelText = progress->cancelButton()->text();
    if (progress->accessibleName().isEmpty())
        look.unnamed << progress->objectName();
    for (QWidget* part : progress->findChildren<QWidget*>()) {
        if (part->accessibleName().isEmpty())
            look.unnamed << part->objectName() + QLatin1Char(':') +
                                QLatin1String(part->metaObject()->className());
    }
    return look;
}

// What a screen reader gets of one part of a window: its name and the value it carries.
struct Heard
{
    QString name;
    QString description;
    bool operator==(const Heard& o) const { return name == o.name && description == o.description; }
};

Heard hear(QObject* part)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(part);
    if (!iface)
        return {};
    return {iface->text(QAccessible::Name), iface->text(QAccessible::Description)};
}

// Every text under a window as the accessibility interfaces give it.
QString hearAll(QAccessibleInterface* iface)
{
    if (!iface)
        return {};
    QString all = iface->text(QAccessible::Name) + QLatin1Char('\n') + iface->text(QAccessible::Description) +
                  QLatin1Char('\n') + iface->text(QAccessible::Value) + QLatin1Char('\n');
    for (int i = 0; i < iface->childCount(); ++i)
        all += hearAll(iface->child(i));
    return all;
}

// Polls from the event loop until ready() holds, then runs then() once.
void whenTrue(QObject* context, std::function<bool()> ready, std::function<void()> then)
{
    auto* poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready), then = std::move(then)] {
        if (ready()) {
            poll->stop();
            poll->deleteLater();
            then();
        }
    });
    poll->start();
}

// Hands the progress window over once it is visible.
void waitForProgress(Form1& form, std::function<void(BatchProgress*)> then)
{
    whenTrue(
        &form, [] { return visibleProgress() != nullptr; },
        [then = std::move(then)] { then(visibleProgress()); });
}

// A click on キャンセル, and the held file goes on: the click has stopped the batch, which the button
// shows by no longer taking clicks.
void cancelThenRelease(BatchProgress* progress, WorkerGate& gate)
{
    QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    QVERIFY(!progress->cancelButton()->isEnabled());
    gate.release();
}
} // namespace

class TestBatchWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void edgeCases_data();
    void edgeCases();
    void slowFileStaysResponsiveAndCancels();
    void cancelKeepsFinishedFiles();
    void cancelWithAWorkerHeld();
    void progressShowsTheFileWaitedFor();
    void shortBatchShowsNoProgress();
    void progressIsReadAloud();
    void progressSaysCopyOrMove_data();
    void progressSaysCopyOrMove();
    void boxesAreReadAloud();
    void slotTextsOnlyFromTheWindowThread();
    void closeWaitsForTheBatch();
    void clickReturnsWhileTheBatchRuns();
    void nothingElseStartsDuringTheBatch_data();
    void nothingElseStartsDuringTheBatch();
    void fileThatCameSinceTheNumber_data();
    void fileThatCameSinceTheNumber();
    void numbersOnInOrderPastNewcomers();
    void focusComesBack_data();
    void focusComesBack();
    void cancelIsSeenWithinASmallPiece();

private:
    WindowFixture m_window;
};

void TestBatchWindow::init()
{
    m_window.begin();
}

void TestBatchWindow::cleanup()
{
    m_window.end();
}

void TestBatchWindow::edgeCases_data()
{
    // Every file's content is its own name, so "target=source" says whose content a file holds.
    QTest::addColumn<QStringList>("files"); // in the source folder "src"
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("destination");  // empty, other, same, missing, same doubled
    QTest::addColumn<QStringList>("existing"); // already in the destination "dst"
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("move");
    QTest::addColumn<QStringList>("srcAfter"); // every file of src afterwards, name=content
    QTest::addColumn<QStringList>("dstAfter"); // every file of dst afterwards, name=content
    QTest::addColumn<QString>("fileNo");
    QTest::addColumn<QString>("message"); // text the report must hold; empty: no report
    // The answer to the question before a typed number gives the name of a file in the folder: Yes
    // numbers on after the folder's last file, No replaces it. 0: no question.
    QTest::addColumn<int>("answer");

    const QStringList ab{"a.jpg", "b.JPG"};
    QTest::newRow("empty destination") << ab << ab << "empty" << QStringList{} << "13" << false
                                       << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"} << QStringList{} << "13"
                                       << "" << 0;
    QTest::newRow("nothing selected") << ab << QStringList{} << "other" << QStringList{} << "13" << true
                                      << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"} << QStringList{} << "13"
                                      << "" << 0;
    QTest::newRow("a.jpg + b.JPG, photo 13")
        << ab << ab << "other" << QStringList{} << "13" << false << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"}
        << QStringList{"photo0013.jpg=a.jpg", "photo0014.JPG=b.JPG"} << "15"
        << "" << 0;
    QTest::newRow("README without a dot")
        << QStringList{"a.jpg", "README"} << QStringList{"a.jpg", "README"} << "other" << QStringList{} << "1"
        << false << QStringList{"README=README", "a.jpg=a.jpg"}
        << QStringList{"photo0001.jpg=a.jpg", "photo0002=README"} << "3"
        << "" << 0;
    QTest::newRow("9999 then 10000") << ab << ab << "other" << QStringList{} << "9999" << true
                                     << QStringList{"b.JPG=b.JPG"} << QStringList{"photo9999.jpg=a.jpg"}
                                     << "10000"
                                     << "10000" << 0;
    QTest::newRow("same folder, move")
        << QStringList{"a.jpg", "b.jpg", "keep.txt"} << QStringList{"a.jpg", "b.jpg"} << "same"
        << QStringList{} << "1" << true
        << QStringList{"keep.txt=keep.txt", "photo0001.jpg=a.jpg", "photo0002.jpg=b.jpg"} << QStringList{}
        << "3"
        << "" << 0;
    QTest::newRow("target equal to source, move")
        << QStringList{"photo0005.jpg"} << QStringList{"photo0005.jpg"} << "same" << QStringList{} << "5"
        << true << QStringList{"photo0005.jpg=photo0005.jpg"} << QStringList{} << "6"
        << "" << 0;
    QTest::newRow("existing target replaced")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << "other"
        << QStringList{"photo0001.jpg", "other.jpg"} << "1" << false << QStringList{"a.jpg=a.jpg"}
        << QStringList{"other.jpg=other.jpg", "photo0001.jpg=a.jpg"} << "2"
        << "同じ名前の既存のファイル 1 個をごみ箱に移しました" << int(MsgBox::No);
    QTest::newRow("existing target, numbered on after the last file")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << "other"
        << QStringList{"photo0001.jpg", "photo0002.jpg", "other.jpg"} << "1" << false
        << QStringList{"a.jpg=a.jpg"}
        << QStringList{"other.jpg=other.jpg", "photo0001.jpg=photo0001.jpg", "photo0002.jpg=photo0002.jpg",
                       "photo0003.jpg=a.jpg"}
        << "4"
        << "" << int(MsgBox::Yes);
    QTest::newRow("missing destination folder")
        << ab << ab << "missing" << QStringList{} << "1" << true << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"}
        << QStringList{} << "3"
        << "2 個" << 0;
    QTest::newRow("doubled separator, same file")
        << QStringList{"photo0001.jpg"} << QStringList{"photo0001.jpg"} << "same doubled" << QStringList{}
        << "1" << true << QStringList{"photo0001.jpg=photo0001.jpg"} << QStringList{} << "2"
        << "" << 0;
}

void TestBatchWindow::edgeCases()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, selected);
    QFETCH(QString, destination);
    QFETCH(QStringList, existing);
    QFETCH(QString, start);
    QFETCH(bool, move);
    QFETCH(QStringList, srcAfter);
    QFETCH(QStringList, dstAfter);
    QFETCH(QString, fileNo);
    QFETCH(QString, message);
    QFETCH(int, answer);

    TestDir& dir = m_window.dir();
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    for (const QString& name : files)
        dir.createFile(QStringLiteral("src/") + name, name.toUtf8());
    for (const QString& name : existing)
        dir.createFile(QStringLiteral("dst/") + name, name.toUtf8());

    Form1& form = m_window.make(dir.mkdir(QStringLiteral("program")));
    ScriptedHost& host = m_window.host();
    form.start();
    QVERIFY(form.setDirPath(src));
    selectNames(form, selected);
    QCOMPARE(form.File1->selectedRows().size(), selected.size());

    QString destinationText;
    if (destination == QLatin1String("other"))
        destinationText = dst + QLatin1Char('/');
    else if (destination == QLatin1String("same"))
        destinationText = src + QLatin1Char('/');
    else if (destination == QLatin1String("same doubled"))
        destinationText = src + QStringLiteral("//");
    else if (destination == QLatin1String("missing"))
        destinationText = dir.filePath(QStringLiteral("missing")) + QLatin1Char('/');
    form.CopyPath[Slot]->setText(destinationText);
    form.File_Name[Slot]->setText(QStringLiteral("photo"));
    form.File_No[Slot]->setText(start);
    form.StartRen[Slot]->setEnabled(true);
    form.DelCheck->setChecked(move);
    const QString captionBefore = form.Label1->text();
    if (answer != 0)
        host.queueAnswers({answer});
    if (!message.isEmpty())
        host.queueAnswers({MsgBox::Ok});

    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    auto listed = [&](const QString& folder) {
        QStringList out;
        for (const QString& name : dir.files(folder))
            out << name + QLatin1Char('=') + QString::fromUtf8(dir.read(folder + QLatin1Char('/') + name));
        return out;
    };
    QCOMPARE(listed(QStringLiteral("src")), srcAfter);
    QCOMPARE(listed(QStringLiteral("dst")), dstAfter);
    QCOMPARE(form.File_No[Slot]->text(), fileNo);
    QVERIFY(form.isEnabled());
    QVERIFY(!form.batchRunning());

    if (destination == QLatin1String("empty")) {
        QCOMPARE(form.Label1->text(), captionBefore);
    } else {
        QCOMPARE(form.Label1->text(), QStringLiteral("変換終了"));
        QCOMPARE(form.NewPath.toText(), destinationText);
        QCOMPARE(form.OldPath.toText(), src + QLatin1Char('/'));
        QCOMPARE(form.FileCNT.toInt(), files.size() - 1);
        // The list shows the folder as the batch left it, with nothing selected.
        QCOMPARE(form.File1->count(), srcAfter.size());
        QVERIFY(form.File1->selectedRows().isEmpty());
    }
    // The slot itself keeps its destination and fixed part.
    QCOMPARE(form.CopyPath[Slot]->text(), destinationText);
    QCOMPARE(form.File_Name[Slot]->text(), QStringLiteral("photo"));

    QList<ScriptedHost::Shown> shown = host.shown();
    if (answer != 0) {
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.at(0).buttons, MsgBox::YesNo);
        QVERIFY2(shown.at(0).text.contains(QStringLiteral("photo0001.jpg")), qPrintable(shown.at(0).text));
        shown.removeFirst();
    }
    if (message.isEmpty()) {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.value(0).text));
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).title, QStringLiteral("Mavelor"));
        QCOMPARE(shown.at(0).buttons, MsgBox::OkOnly);
        QVERIFY2(shown.at(0).text.contains(message), qPrintable(shown.at(0).text));
    }
}

void TestBatchWindow::slowFileStaysResponsiveAndCancels()
{
    // Two files of several pieces each, both held in the middle of their copy.
    const QByteArray big(16 * 1024 * 1024, 'x');
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/a.bin"), big);
    batch.dir.createFile(QStringLiteral("src/b.bin"), big);
    QVERIFY(batch.prepare({"a.bin", "b.bin"}, QStringLiteral("n"), QStringLiteral("7")));
    TestDir& dir = batch.dir;
    Form1& form = *batch.form;

    WorkerGate gate;
    QElapsedTimer heldAt;
    qint64 queuedLatencyMs = -1;
    QString numberWhileHeld;
    QString captionWhileHeld;
    bool enabledWhileHeld = true;
    ProgressLook look;
    // Both files side by side, both held.
    form.batchOptions.workers = 2;
    form.batchOptions.onPiece = [&](const QString&, qint64 done) {
        if (done <= 0)
            return;
        gate.hold([&] {
            heldAt.start();
            // Handled by the window's thread while the worker sits in the middle of a file.
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    queuedLatencyMs = heldAt.elapsed();
                    captionWhileHeld = form.Label1->text();
                    enabledWhileHeld = form.isEnabled();
                    // The progress window comes after about a second; then look at it and cancel.
                    waitForProgress(form, [&](BatchProgress* progress) {
                        look = lookAt(form, progress);
                        numberWhileHeld = form.File_No[Slot]->text();
                        cancelThenRelease(progress, gate);
                    });
                },
                Qt::QueuedConnection);
        });
    };
    batch.host.queueAnswers({MsgBox::Ok}); // the cancelled batch's report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    gate.release();
    QVERIFY(ended);

    QVERIFY(gate.wasHeld());
    QVERIFY2(queuedLatencyMs >= 0 && queuedLatencyMs < 100, qPrintable(QString::number(queuedLatencyMs)));
    QVERIFY(!enabledWhileHeld);
    QCOMPARE(captionWhileHeld, QStringLiteral("変換中"));
    // The lowest of the files under way, padded.
    QCOMPARE(numberWhileHeld, QStringLiteral("0007"));

    QVERIFY(look.seen);
    QCOMPARE(look.title, QStringLiteral("Mavelor"));
    QVERIFY2(look.centreOffset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(look.centreOffset.x()).arg(look.centreOffset.y())));
    QVERIFY2(look.count.endsWith(QLatin1String(" / 2")), qPrintable(look.count));
    QVERIFY2(look.name == QLatin1String("a.bin") || look.name == QLatin1String("b.bin"),
             qPrintable(look.name));
    // By bytes: part of the first file, not a whole file's share.
    QVERIFY2(look.bar > 0 && look.bar < 500, qPrintable(QString::number(look.bar)));
    // A second into the batch with bytes done: a speed and a time left.
    QVERIFY2(look.speed.endsWith(QLatin1String("/s")), qPrintable(look.speed));
    QVERIFY2(look.timeLeft.startsWith(QStringLiteral("残り ")), qPrintable(look.timeLeft));
    QCOMPARE(look.cancelText, QStringLiteral("キャンセル"));
    QVERIFY2(look.unnamed.isEmpty(), qPrintable(look.unnamed.join(QLatin1Char(' '))));

    // Abandoned mid-file: no target, no temporary, the number where it was.
    QCOMPARE(dir.files(QStringLiteral("dst")), QStringList{});
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("7"));
    QCOMPARE(fileChecksum(dir.filePath(QStringLiteral("src/a.bin"))),
             fileChecksum(dir.filePath(QStringLiteral("src/b.bin"))));
    QCOMPARE(dir.files(QStringLiteral("src")), (QStringList{"a.bin", "b.bin"}));
    QCOMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QVERIFY(form.isEnabled());
    QCOMPARE(batch.host.shown().size(), 1);
    QVERIFY2(batch.host.shown().first().text.startsWith(
                 QStringLiteral("キャンセルしました。2 個のファイルのうち、0 個をコピーしました。")),
             qPrintable(batch.host.shown().first().text));
    QVERIFY(!visibleProgress());
    // Nothing was written, so there is nothing to undo.
    QVERIFY(!form.mUndo->isEnabled());
}

void TestBatchWindow::cancelKeepsFinishedFiles()
{
    // The small file ends while the big one is held: it stays, and the number follows it.
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/b.bin"), QByteArray(16 * 1024 * 1024, 'y'));
    QVERIFY(batch.prepare({"a.txt", "b.bin"}, QStringLiteral("n"), QStringLiteral("7")));
    Form1& form = *batch.form;
    form.batchProgressDelayMs = 0;

    WorkerGate gate;
    form.batchOptions.workers = 2;
    form.batchOptions.onPiece = [&](const QString& source, qint64 done) {
        // Inside the big file.
        if (!source.endsWith(QLatin1String("b.bin")) || done <= 0)
            return;
        gate.hold([&] {
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    waitForProgress(form,
                                    [&](BatchProgress* progress) { cancelThenRelease(progress, gate); });
                },
                Qt::QueuedConnection);
        });
    };
    batch.host.queueAnswers({MsgBox::Ok}); // the report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    gate.release();
    QVERIFY(ended);

    QVERIFY(gate.wasHeld());
    QCOMPARE(batch.dir.files(QStringLiteral("dst")), QStringList{"n0007.txt"});
    QCOMPARE(batch.dir.read(QStringLiteral("dst/n0007.txt")), QByteArray("a.txt"));
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("8"));
    QVERIFY(form.mUndo->isEnabled());
    // The end of a cancelled batch tells what it did and what it left, as any batch does.
    QCOMPARE(batch.host.shown().size(), 1);
    QCOMPARE(batch.host.shown().first().text,
             QStringLiteral("キャンセルしました。2 個のファイルのうち、1 個をコピーしました。\n"
                            "1 個のファイルはコピーしていません。元の場所にあります。\n\nb.bin"));
    QCOMPARE(batch.host.shown().first().buttons, MsgBox::OkOnly);
}

void TestBatchWindow::cancelWithAWorkerHeld()
{
    // The big file's worker is held and does not come back, as on a share that stopped answering: a
    // cancel gives the window back all the same. The report tells the held file apart, and the number
    // goes past it, since it may yet arrive.
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/b.bin"), QByteArray(16 * 1024 * 1024, 'y'));
    QVERIFY(batch.prepare({"a.txt", "b.bin"}, QStringLiteral("n"), QStringLiteral("7")));
    Form1& form = *batch.form;
    form.batchProgressDelayMs = 0;

    // A build that waits for the worker gets it back after a while: it fails rather than hangs.
    WorkerGate gate(std::chrono::seconds(10));
    QElapsedTimer sinceCancel;
    form.batchOptions.workers = 2;
    form.batchOptions.onPiece = [&](const QString& source, qint64 done) {
        if (!source.endsWith(QLatin1String("b.bin")) || done <= 0)
            return;
        gate.hold([&] {
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    waitForProgress(form, [&](BatchProgress* progress) {
                        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
                        sinceCancel.start();
                    });
                },
                Qt::QueuedConnection);
        });
    };
    batch.host.queueAnswers({MsgBox::Ok}); // the report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    const qint64 took = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
    const QString numberAfter = form.File_No[Slot]->text();
    gate.release();
    const bool back = workersBack(15000);
    QVERIFY(ended);

    QVERIFY2(took >= 0 && took < 5000, qPrintable(QString::number(took)));
    QVERIFY(form.isEnabled());
    QCOMPARE(numberAfter, QStringLiteral("9"));
    QCOMPARE(batch.host.shown().size(), 1);
    QCOMPARE(
        batch.host.shown().first().text,
        QStringLiteral("キャンセルしました。2 個のファイルのうち、1 個をコピーしました。\n\n"
                       "次の 1 個のファイルは、媒体 (接続が切れた NAS など) が応答しないため、"
                       "コピーできたかどうかを確かめられませんでした。元のファイルはそのまま残っています。"
                       "コピーがあとからコピー先に現れることがあります。\n\nb.bin"));
    // Let go, the worker abandons its file: only the finished copy stays.
    QVERIFY(back);
    QCOMPARE(batch.dir.files(QStringLiteral("dst")), QStringList{"n0007.txt"});
    QCOMPARE(batch.dir.read(QStringLiteral("src/b.bin")), QByteArray(16 * 1024 * 1024, 'y'));
}

void TestBatchWindow::progressShowsTheFileWaitedFor()
{
    // The first file is held in the middle of its copy while the other worker finishes the rest:
    // the window names the held file, not the last one handed to the workers.
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/a.bin"), QByteArray(16 * 1024 * 1024, 'a'));
    const QStringList names{"a.bin", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
    QVERIFY(batch.prepare(names, QStringLiteral("n"), QStringLiteral("1")));
    Form1& form = *batch.form;
    form.batchProgressDelayMs = 0;
    form.batchOptions.workers = 2;

    WorkerGate gate;
    ProgressLook look;
    QStringList doneWhileHeld;
    form.batchOptions.onPiece = [&](const QString& source, qint64 done) {
        if (!source.endsWith(QLatin1String("a.bin")) || done <= 0)
            return;
        gate.hold([&] {
            QMetaObject::invokeMethod(
                &form,
                [&] {
                    // Once the others have landed and the window has taken their news.
                    whenTrue(
                        &form,
                        [&] {
                            return visibleProgress() &&
                                   batch.dir.files(QStringLiteral("dst")).size() == names.size() - 1 &&
                                   form.File_No[Slot]->text() == QStringLiteral("0001");
                        },
                        [&] {
                            QTimer::singleShot(100, &form, [&] {
                                doneWhileHeld = batch.dir.files(QStringLiteral("dst"));
                                look = lookAt(form, visibleProgress());
                                cancelThenRelease(visibleProgress(), gate);
                            });
                        });
                },
                Qt::QueuedConnection);
        });
    };
    batch.host.queueAnswers({MsgBox::Ok}); // the cancelled batch's report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    gate.release();
    QVERIFY(ended);

    QVERIFY(gate.wasHeld());
    QCOMPARE(doneWhileHeld, (QStringList{"n0002.txt", "n0003.txt", "n0004.txt", "n0005.txt", "n0006.txt"}));
    QVERIFY(look.seen);
    QCOMPARE(look.count, QStringLiteral("1 / 6"));
    QCOMPARE(look.name, QStringLiteral("a.bin"));
    // The held file is short of its end, and so is the bar.
    QVERIFY2(look.bar < 1000, qPrintable(QString::number(look.bar)));
}

void TestBatchWindow::shortBatchShowsNoProgress()
{
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare());
    Form1& form = *batch.form;
    form.batchProgressDelayMs = 60 * 1000;
    bool shown = false;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&] { shown = shown || visibleProgress() != nullptr; });
    watcher.start();
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));
    watcher.stop();
    QVERIFY(!shown);
    QCOMPARE(batch.dir.files(QStringLiteral("dst")), (QStringList{"0001.txt", "0002.txt"}));
}

void TestBatchWindow::progressIsReadAloud()
{
    // Two files, one after the other, each held in the middle: what a screen reader gets of every part
    // of the progress window, and that it hears the count change.
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/a.bin"), QByteArray(16 * 1024 * 1024, 'a'));
    batch.dir.createFile(QStringLiteral("src/b.bin"), QByteArray(16 * 1024 * 1024, 'b'));
    QVERIFY(batch.prepare({"a.bin", "b.bin"}, QStringLiteral("n"), QStringLiteral("1")));
    Form1& form = *batch.form;
    form.batchOptions.workers = 1;

    struct Parts
    {
        Heard count, name, speed, left, bar;
        QString shownCount, shownSpeed, shownLeft;
        double barValue = -1, barMaximum = -1;
    };
    const auto hearParts = [](BatchProgress* progress) {
        Parts parts;
        const auto label = [progress](const char* name) {
            return progress->findChild<QLabel*>(QLatin1String(name));
        };
        parts.count = hear(label("BatchCount"));
        parts.shownCount = label("BatchCount")->text();
        parts.name = hear(label("BatchName"));
        parts.speed = hear(label("BatchSpeed"));
        parts.shownSpeed = label("BatchSpeed")->text();
        parts.left = hear(label("BatchTimeLeft"));
        parts.shownLeft = label("BatchTimeLeft")->text();
        auto* bar = progress->findChild<QProgressBar*>();
        parts.bar = hear(bar);
        if (QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(bar)->valueInterface()) {
            parts.barValue = value->currentValue().toDouble();
            parts.barMaximum = value->maximumValue().toDouble();
        }
        return parts;
    };

    WorkerGate first;
    WorkerGate second;
    Parts atFirst;
    Parts atSecond;
    form.batchOptions.onPiece = [&](const QString& source, qint64 done) {
        if (done <= 0)
            return;
        const bool isFirst = source.endsWith(QLatin1String("a.bin"));
        (isFirst ? first : second).hold([&, isFirst] {
            QMetaObject::invokeMethod(
                &form,
                [&, isFirst] {
                    if (isFirst) {
                        // The progress window comes after a second, with a speed and a time left.
                        waitForProgress(form, [&](BatchProgress* progress) {
                            atFirst = hearParts(progress);
                            first.release();
                        });
                        return;
                    }
                    whenTrue(
                        &form,
                        [] {
                            return visibleProgress() &&
                                   visibleProgress()
                                           ->findChild<QLabel*>(QStringLiteral("BatchCount"))
                                           ->text() == QStringLiteral("2 / 2");
                        },
                        [&] {
                            atSecond = hearParts(visibleProgress());
                            cancelThenRelease(visibleProgress(), second);
                        });
                },
                Qt::QueuedConnection);
        });
    };
    batch.host.queueAnswers({MsgBox::Ok}); // the cancelled batch's report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    first.release();
    second.release();
    QVERIFY(ended);
    QVERIFY(first.wasHeld());
    QVERIFY(second.wasHeld());

    // Each part says what it is, and carries what it shows.
    QCOMPARE(atFirst.count, (Heard{QStringLiteral("コピー中のファイル"), QStringLiteral("1 / 2")}));
    QCOMPARE(atFirst.name, (Heard{QStringLiteral("ファイル名"), QStringLiteral("a.bin")}));
    QCOMPARE(atFirst.speed.name, QStringLiteral("速度"));
    QVERIFY2(atFirst.speed.description.endsWith(QLatin1String("/s")), qPrintable(atFirst.speed.description));
    QCOMPARE(atFirst.speed.description, atFirst.shownSpeed);
    QCOMPARE(atFirst.left.name, QStringLiteral("残り時間"));
    QVERIFY2(atFirst.left.description.startsWith(QStringLiteral("残り ")),
             qPrintable(atFirst.left.description));
    QCOMPARE(atFirst.left.description, atFirst.shownLeft);
    QCOMPARE(atFirst.bar.name, QStringLiteral("進行状況"));
    QVERIFY2(atFirst.barValue > 0 && atFirst.barValue < 500, qPrintable(QString::number(atFirst.barValue)));
    QCOMPARE(atFirst.barMaximum, 1000.0);

    // The next file: the values follow. (Qt sends their change events only to a platform with
    // accessibility on, which the offscreen one used here is not.)
    QCOMPARE(atSecond.count, (Heard{QStringLiteral("コピー中のファイル"), QStringLiteral("2 / 2")}));
    QCOMPARE(atSecond.name, (Heard{QStringLiteral("ファイル名"), QStringLiteral("b.bin")}));
    QVERIFY2(atSecond.barValue > atFirst.barValue, qPrintable(QString::number(atSecond.barValue)));
}

void TestBatchWindow::progressSaysCopyOrMove_data()
{
    copyAndMoveRows();
}

void TestBatchWindow::progressSaysCopyOrMove()
{
    // The progress window names the batch by what it does to the files, seen and heard.
    QFETCH(bool, move);
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare({"a.txt"}));
    Form1& form = *batch.form;
    // On another file system, so that a move copies the file piece by piece too.
    const Tmpfs medium(batch.dir.mkdir(QStringLiteral("medium")), 1024);
    if (!medium.ok())
        QSKIP(qPrintable(medium.error()));
    form.CopyPath[Slot]->setText(batch.dir.filePath(QStringLiteral("medium")) + QLatin1Char('/'));
    form.DelCheck->setChecked(move);
    form.batchProgressDelayMs = 0;
    WorkerGate gate;
    form.batchOptions.onPiece = [&](const QString&, qint64 done) {
        if (done > 0)
            gate.hold([] {});
    };
    QString heard;
    waitForProgress(form, [&](BatchProgress* progress) {
        heard = hearAll(QAccessible::queryAccessibleInterface(progress));
        gate.release();
    });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool ended = commandEnded(form);
    gate.release();
    QVERIFY(ended);

    const QString said = move ? QStringLiteral("移動") : QStringLiteral("コピー");
    const QString notSaid = move ? QStringLiteral("コピー") : QStringLiteral("移動");
    QVERIFY2(heard.contains(said) && !heard.contains(notSaid), qPrintable(heard));
    QVERIFY2(!heard.contains(QStringLiteral("処理")), qPrintable(heard));
}

void TestBatchWindow::boxesAreReadAloud()
{
    // The question over a typed number's existing file, the report after a batch (a failure and a file
    // sent to the Trash) and the undo question, as real message boxes: their whole text reaches the
    // accessibility interfaces.
    TestDir& dir = m_window.dir();
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    const QString src = dir.mkdir(QStringLiteral("src"));
    dir.createFile(QStringLiteral("src/a.txt"), "a");
    dir.createFile(QStringLiteral("src/b.txt"), "b");
    dir.createFile(QStringLiteral("dst/n0001.txt"), "old");
    // A folder under the second name: that copy fails.
    dir.mkdir(QStringLiteral("dst/n0002.txt"));
    Form1& form = m_window.makeWithRealBoxes(dir.mkdir(QStringLiteral("program")));
    QVERIFY(m_window.show());
    QVERIFY(form.setDirPath(src));
    selectNames(form, {"a.txt", "b.txt"});
    form.CopyPath[Slot]->setText(dst + QLatin1Char('/'));
    form.File_Name[Slot]->setText(QStringLiteral("n"));
    form.File_No[Slot]->setText(QStringLiteral("1"));
    form.StartRen[Slot]->setEnabled(true);

    BoxHand& hand = m_window.boxHand();
    QStringList heard;
    hand.onShown = [&](QMessageBox* box) { heard << hearAll(QAccessible::queryAccessibleInterface(box)); };
    hand.queue({{QStringLiteral("いいえ(&N)"), false}, {QStringLiteral("OK"), false}});
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));
    QVERIFY(form.mUndo->isEnabled());
    hand.queue({{QStringLiteral("いいえ(&N)"), false}});
    form.mUndo->trigger();
    QVERIFY(commandEnded(form));

    const QStringList texts = hand.seenTexts();
    QCOMPARE(texts.size(), 3);
    QCOMPARE(heard.size(), 3);
    QVERIFY2(texts.at(0).contains(QStringLiteral("n0001.txt")), qPrintable(texts.at(0)));
    QVERIFY2(texts.at(1).contains(QStringLiteral("b.txt")), qPrintable(texts.at(1)));
    QVERIFY2(texts.at(1).contains(QStringLiteral("ごみ箱")), qPrintable(texts.at(1)));
    for (int i = 0; i < texts.size(); ++i) {
        // Line by line: a reader may join the lines of a label as it likes.
        for (const QString& line : texts.at(i).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(heard.at(i).contains(line), qPrintable(line + QStringLiteral(" | ") + heard.at(i)));
    }
    QCOMPARE(hand.failures(), 0);
}

void TestBatchWindow::slotTextsOnlyFromTheWindowThread()
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare(names));
    Form1& form = *batch.form;
    const int before = Form1::slotWritesOffThread();

    // Every number the slot shows, as it shows it.
    QStringList shownNumbers;
    connect(form.File_No[Slot], &QLineEdit::textChanged, this, [&](const QString& t) { shownNumbers << t; });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));
    QCOMPARE(Form1::slotWritesOffThread(), before);
    QCOMPARE(batch.dir.files(QStringLiteral("dst")).size(), names.size());
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("41"));
    // Never a number beyond the files begun, never back to an earlier one.
    int last = 0;
    for (const QString& t : shownNumbers) {
        const int value = t.toInt();
        QVERIFY2(value >= last && value <= 41, qPrintable(shownNumbers.join(QLatin1Char(' '))));
        last = value;
    }

    // The check itself: a write from another thread is counted.
    QTest::ignoreMessage(QtCriticalMsg, "A slot was written from a thread that is not the window's");
    std::thread writer([&] { form.setStartRenUsable(0, true); });
    writer.join();
    QCOMPARE(Form1::slotWritesOffThread(), before + 1);
}

void TestBatchWindow::closeWaitsForTheBatch()
{
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare());
    TestDir& dir = batch.dir;
    ScriptedHost& host = batch.host;
    Form1& form = *batch.form;
    // The exit check may ask whether to save the slots: no.
    host.queueAnswers({MsgBox::No});

    bool closedDuring = true;
    QTimer::singleShot(0, this, [&] {
        form.close();
        closedDuring = !form.isVisible();
    });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    QVERIFY(!closedDuring);
    QCOMPARE(dir.files(QStringLiteral("dst")), (QStringList{"0001.txt", "0002.txt"}));
    QTRY_VERIFY(!form.isVisible());
}

void TestBatchWindow::nothingElseStartsDuringTheBatch_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+L reload") << int(Qt::Key_L);
    QTest::newRow("Ctrl+S save") << int(Qt::Key_S);
    QTest::newRow("Ctrl+D clear all") << int(Qt::Key_D);
    QTest::newRow("Ctrl+T manual") << int(Qt::Key_T);
    QTest::newRow("Ctrl+Z undo") << int(Qt::Key_Z);
    QTest::newRow("Ctrl+4 the running slot's key") << int(Qt::Key_4);
}

void TestBatchWindow::nothingElseStartsDuringTheBatch()
{
    QFETCH(int, key);
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare());
    TestDir& dir = batch.dir;
    ScriptedHost& host = batch.host;
    Form1& form = *batch.form;
    const QString dst = batch.dst;

    // The key arrives while the batch lets events through.
    bool duringBatch = false;
    QTimer::singleShot(0, this, [&] {
        duringBatch = !form.isEnabled();
        QTest::keyClick(form.File_Name[0], Qt::Key(key), Qt::ControlModifier);
    });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));
    QVERIFY(duringBatch);

    QCOMPARE(dir.files(QStringLiteral("dst")), (QStringList{"0001.txt", "0002.txt"}));
    QCOMPARE(form.CopyPath[Slot]->text(), dst + QLatin1Char('/'));
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("3"));
    QVERIFY(host.shown().isEmpty());
    QVERIFY(!dir.exists(QStringLiteral("program/mavelor.ini")));
    for (QWidget* top : QApplication::topLevelWidgets())
        QVERIFY2(!top->isVisible() || top == &form, qPrintable(top->objectName()));
    // Afterwards the menu works again.
    QVERIFY(form.mReload->isEnabled());
    QVERIFY(form.mText->isEnabled());
}

void TestBatchWindow::clickReturnsWhileTheBatchRuns()
{
    // The click hands the batch over and returns to the event loop: the window, paused, paints and
    // answers while the file is held.
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare({"a.txt"}));
    Form1& form = *batch.form;
    // Short: a click that waited for the batch would wait this long, then find it ended.
    WorkerGate gate(std::chrono::seconds(3));
    form.batchOptions.onPiece = [&](const QString&, qint64 done) {
        if (done > 0)
            gate.hold();
    };
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    const bool runningAfterClick = form.batchRunning() && !form.isEnabled();
    const bool held = QTest::qWaitFor([&] { return gate.wasHeld(); }, 5000);
    gate.release();
    QVERIFY(commandEnded(form));

    QVERIFY(runningAfterClick);
    QVERIFY(held);
    QCOMPARE(batch.dir.files(QStringLiteral("dst")), QStringList{"0001.txt"});
    QVERIFY(form.isEnabled());
}

void TestBatchWindow::focusComesBack_data()
{
    QTest::addColumn<bool>("byKey"); // else by a click on the action button
    QTest::newRow("Ctrl+4 while typing in the number box") << true;
    QTest::newRow("click on the action button") << false;
}

void TestBatchWindow::focusComesBack()
{
    QFETCH(bool, byKey);
    BatchSetup batch(m_window);
    QVERIFY(batch.prepare());
    Form1& form = *batch.form;
    QLineEdit* box = form.File_No[Slot];
    box->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), box);

    if (byKey)
        QTest::keyClick(box, Qt::Key_4, Qt::ControlModifier);
    else
        QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);

    QVERIFY(commandEnded(form));

    QCOMPARE(batch.dir.files(QStringLiteral("dst")).size(), 2);
    QVERIFY(form.isEnabled());
    // The window was disabled while the batch ran: the focus is back on the control that had it.
    QWidget* expected = byKey ? static_cast<QWidget*>(box) : form.StartRen[Slot];
    QTRY_COMPARE(QApplication::focusWidget(), expected);
    if (byKey) {
        // The next digit typed lands in the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_9);
        QCOMPARE(box->text(), QStringLiteral("39"));
    }
}

void TestBatchWindow::fileThatCameSinceTheNumber_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("number found in the folder") << false;
    QTest::newRow("number typed") << true;
}

// Another window (another computer) filed photo0013.jpg after this slot found 13 in its folder: that
// file is not the user's to replace, and this batch's file takes the next free number. Over a number the
// user typed the user is asked: No makes the file at it make way, as it always did.
void TestBatchWindow::fileThatCameSinceTheNumber()
{
    QFETCH(bool, typed);
    BatchSetup batch(m_window);
    Form1& form = *batch.form;
    batch.dir.createFile(QStringLiteral("dst/photo0012.jpg"), "earlier");
    batch.dir.createFile(QStringLiteral("src/a.jpg"), "ours");
    form.start();
    QVERIFY(form.setDirPath(batch.dst));
    form.CmdGetPath_Click(Slot);
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("13"));
    if (typed) {
        form.File_No[Slot]->selectAll();
        QTest::keyClicks(form.File_No[Slot], QStringLiteral("13"));
    }
    batch.dir.createFile(QStringLiteral("dst/photo0013.jpg"), "theirs");
    QVERIFY(form.setDirPath(batch.dir.filePath(QStringLiteral("src"))));
    selectNames(form, {QStringLiteral("a.jpg")});
    // Over a typed number's file the user is asked first; No replaces it, as typed.
    if (typed)
        batch.host.queueAnswers({MsgBox::No});
    batch.host.queueAnswers({MsgBox::Ok}); // the report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    if (typed) {
        QCOMPARE(batch.host.shown().at(0).buttons, MsgBox::YesNo);
        QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0013.jpg")), QByteArray("ours"));
        QCOMPARE(batch.dir.files(QStringLiteral("dst")), (QStringList{"photo0012.jpg", "photo0013.jpg"}));
        QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("14"));
        return;
    }
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0013.jpg")), QByteArray("theirs"));
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0014.jpg")), QByteArray("ours"));
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("15"));
    QVERIFY(QDir(m_window.trashFolder(QStringLiteral("files"))).isEmpty());
    QCOMPARE(batch.host.shown().size(), 1);
    QVERIFY2(batch.host.shown().at(0).text.contains(QStringLiteral("photo0013.jpg → photo0014.jpg")),
             qPrintable(batch.host.shown().at(0).text));
}

// Files that came since the number was set move the whole batch on after the folder's last file: the
// selected files keep their order, and the report says where each went.
void TestBatchWindow::numbersOnInOrderPastNewcomers()
{
    BatchSetup batch(m_window);
    Form1& form = *batch.form;
    batch.dir.createFile(QStringLiteral("dst/photo0012.jpg"), "earlier");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        batch.dir.createFile(QStringLiteral("src/") + QLatin1String(name), name);
    form.start();
    QVERIFY(form.setDirPath(batch.dst));
    form.CmdGetPath_Click(Slot);
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("13"));
    batch.dir.createFile(QStringLiteral("dst/photo0013.jpg"), "theirs 13");
    batch.dir.createFile(QStringLiteral("dst/photo0014.JPG"), "theirs 14");
    QVERIFY(form.setDirPath(batch.dir.filePath(QStringLiteral("src"))));
    selectNames(form, {QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    batch.host.queueAnswers({MsgBox::Ok}); // the report
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0013.jpg")), QByteArray("theirs 13"));
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0014.JPG")), QByteArray("theirs 14"));
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0015.jpg")), QByteArray("a.jpg"));
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0016.jpg")), QByteArray("b.jpg"));
    QCOMPARE(batch.dir.read(QStringLiteral("dst/photo0017.jpg")), QByteArray("c.jpg"));
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("18"));
    QVERIFY(QDir(m_window.trashFolder(QStringLiteral("files"))).isEmpty());
    QCOMPARE(batch.host.shown().size(), 1);
    const QString report = batch.host.shown().at(0).text;
    QVERIFY2(report.contains(QStringLiteral("photo0013.jpg → photo0015.jpg")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("photo0015.jpg → photo0017.jpg")), qPrintable(report));
}

void TestBatchWindow::cancelIsSeenWithinASmallPiece()
{
    // A cancel is seen between the pieces of a file. The medium's speed is not known when a file
    // starts, so its first piece is small: on a slow card a large one holds a cancel for seconds.
    constexpr qint64 size = 16 * 1024 * 1024;
    BatchSetup batch(m_window);
    batch.dir.createFile(QStringLiteral("src/a.bin"), QByteArray(size, 'a'));
    QVERIFY(batch.prepare({"a.bin"}));
    Form1& form = *batch.form;
    form.batchOptions.workers = 1;
    QList<qint64> told; // bytes done after each piece, on the batch's thread
    form.batchOptions.onPiece = [&](const QString&, qint64 done) {
        if (done > 0)
            told << done;
    };
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(commandEnded(form));

    QCOMPARE(batch.dir.files(QStringLiteral("dst")), QStringList{"0001.bin"});
    QVERIFY(!told.isEmpty());
    if (told.first() == size)
        QSKIP("this file system shares the blocks of the whole file in one step");
    QVERIFY2(told.first() <= 256 * 1024, qPrintable(QString::number(told.first())));
    QCOMPARE(told.last(), size);
}

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
