// The batch through the real main window: a click on StartRen(i) with files selected in File1.
#include "BatchProgress.h"
#include "Form1.h"
#include "ScriptedHost.h"
#include "TestDir.h"
#include "ui/FileList.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
constexpr int Slot = 3;

// Selects the named entries of the file list, as clicks with Ctrl would.
void selectNames(Form1& form, const QStringList& names);

// Files made and selected in src/ (each holding its own name), the slot aimed at dst/.
struct BatchSetup
{
    TestDir dir;
    QString dst = dir.mkdir(QStringLiteral("dst"));
    ScriptedHost host{dir.mkdir(QStringLiteral("program"))};
    std::unique_ptr<Form1> form = std::make_unique<Form1>(host);

    bool prepare(const QStringList& names = {"a.txt", "b.txt"}, const QString& fixedPart = QString(),
                 const QString& number = QStringLiteral("1"))
    {
        const QString src = dir.mkdir(QStringLiteral("src"));
        for (const QString& name : names)
            dir.createFile(QStringLiteral("src/") + name, name.toUtf8());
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

void selectNames(Form1& form, const QStringList& names)
{
    for (int row = 0; row < form.File1->count(); ++row) {
        if (names.contains(form.File1->nameAt(row)))
            form.File1->selectionModel()->select(form.File1->model()->index(row, 0),
                                                 QItemSelectionModel::Select);
    }
}

BatchProgress* visibleProgress()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<BatchProgress*>(w); progress && progress->isVisible())
            return progress;
    }
    return nullptr;
}
} // namespace

class TestBatchWindow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void edgeCases_data();
    void edgeCases();
    void watchAndCancel();
    void closeWaitsForTheBatch();
    void nothingElseStartsDuringTheBatch_data();
    void nothingElseStartsDuringTheBatch();
};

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
    QTest::addColumn<QString>("message"); // text the one message box must hold; empty: no box

    const QStringList ab{"a.jpg", "b.JPG"};
    QTest::newRow("empty destination") << ab << ab << "empty" << QStringList{} << "13" << false
                                       << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"} << QStringList{} << "13"
                                       << "";
    QTest::newRow("nothing selected") << ab << QStringList{} << "other" << QStringList{} << "13" << true
                                      << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"} << QStringList{} << "13"
                                      << "";
    QTest::newRow("a.jpg + b.JPG, photo 13")
        << ab << ab << "other" << QStringList{} << "13" << false << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"}
        << QStringList{"photo0013.jpg=a.jpg", "photo0014.JPG=b.JPG"} << "15"
        << "";
    QTest::newRow("README without a dot")
        << QStringList{"a.jpg", "README"} << QStringList{"a.jpg", "README"} << "other" << QStringList{} << "1"
        << false << QStringList{"README=README", "a.jpg=a.jpg"}
        << QStringList{"photo0001.jpg=a.jpg", "photo0002=README"} << "3"
        << "";
    QTest::newRow("9999 then 10000") << ab << ab << "other" << QStringList{} << "9999" << true
                                     << QStringList{"b.JPG=b.JPG"} << QStringList{"photo9999.jpg=a.jpg"}
                                     << "10000"
                                     << "10000";
    QTest::newRow("same folder, move")
        << QStringList{"a.jpg", "b.jpg", "keep.txt"} << QStringList{"a.jpg", "b.jpg"} << "same"
        << QStringList{} << "1" << true
        << QStringList{"keep.txt=keep.txt", "photo0001.jpg=a.jpg", "photo0002.jpg=b.jpg"} << QStringList{}
        << "3"
        << "";
    QTest::newRow("target equal to source, move")
        << QStringList{"photo0005.jpg"} << QStringList{"photo0005.jpg"} << "same" << QStringList{} << "5"
        << true << QStringList{"photo0005.jpg=photo0005.jpg"} << QStringList{} << "6"
        << "";
    QTest::newRow("existing target replaced")
        << QStringList{"a.jpg"} << QStringList{"a.jpg"} << "other"
        << QStringList{"photo0001.jpg", "other.jpg"} << "1" << false << QStringList{"a.jpg=a.jpg"}
        << QStringList{"other.jpg=other.jpg", "photo0001.jpg=a.jpg"} << "2"
        << "同じ名前の既存のファイル 1 個をごみ箱に移しました";
    QTest::newRow("missing destination folder")
        << ab << ab << "missing" << QStringList{} << "1" << true << QStringList{"a.jpg=a.jpg", "b.JPG=b.JPG"}
        << QStringList{} << "3"
        << "2 個";
    QTest::newRow("doubled separator, same file")
        << QStringList{"photo0001.jpg"} << QStringList{"photo0001.jpg"} << "same doubled" << QStringList{}
        << "1" << true << QStringList{"photo0001.jpg=photo0001.jpg"} << QStringList{} << "2"
        << "";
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

    TestDir dir;
    const QString src = dir.mkdir(QStringLiteral("src"));
    const QString dst = dir.mkdir(QStringLiteral("dst"));
    for (const QString& name : files)
        dir.createFile(QStringLiteral("src/") + name, name.toUtf8());
    for (const QString& name : existing)
        dir.createFile(QStringLiteral("dst/") + name, name.toUtf8());

    ScriptedHost host(dir.mkdir(QStringLiteral("program")));
    Form1 form(host);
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
    if (!message.isEmpty())
        host.queueAnswers({MsgBox::Ok});

    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);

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

    if (message.isEmpty()) {
        QVERIFY2(host.shown().isEmpty(), qPrintable(host.shown().value(0).text));
    } else {
        QCOMPARE(host.shown().size(), 1);
        QCOMPARE(host.shown().at(0).title, QStringLiteral("Mavelor"));
        QCOMPARE(host.shown().at(0).buttons, MsgBox::OkOnly);
        QVERIFY2(host.shown().at(0).text.contains(message), qPrintable(host.shown().at(0).text));
    }
}

void TestBatchWindow::watchAndCancel()
{
    const QStringList names{"a.txt", "b.txt", "c.txt"};
    BatchSetup batch;
    QVERIFY(batch.prepare(names, QStringLiteral("n"), QStringLiteral("7")));
    TestDir& dir = batch.dir;
    ScriptedHost& host = batch.host;
    Form1& form = *batch.form;
    form.batchProgressDelayMs = 0; // show the progress window at once

    // Runs inside the batch, whenever it lets events through.
    bool seen = false;
    bool enabledDuring = true;
    QString captionDuring;
    QString countDuring;
    QTimer watcher;
    watcher.setInterval(0);
    connect(&watcher, &QTimer::timeout, this, [&] {
        BatchProgress* progress = visibleProgress();
        if (seen || !progress)
            return;
        seen = true;
        enabledDuring = form.isEnabled();
        captionDuring = form.Label1->text();
        countDuring = progress->findChild<QLabel*>(QStringLiteral("BatchCount"))->text();
        QCOMPARE(progress->cancelButton()->text(), QStringLiteral("キャンセル"));
        QTest::mouseClick(progress->cancelButton(), Qt::LeftButton);
    });
    watcher.start();

    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    watcher.stop();

    QVERIFY(seen);
    QVERIFY(!enabledDuring);
    QCOMPARE(captionDuring, QStringLiteral("変換中"));
    QCOMPARE(countDuring, QStringLiteral("1 / 3"));
    // The stop came before the first file began: nothing is copied and the number stays.
    QCOMPARE(dir.files(QStringLiteral("dst")), QStringList{});
    QCOMPARE(form.File_No[Slot]->text(), QStringLiteral("7"));
    QCOMPARE(form.Label1->text(), QStringLiteral("変換終了"));
    QVERIFY(form.isEnabled());
    QVERIFY(host.shown().isEmpty());
    QVERIFY(!visibleProgress());

    // A short batch shows no progress window.
    form.batchProgressDelayMs = 60 * 1000;
    QVERIFY(form.setDirPath(dir.filePath(QStringLiteral("src"))));
    selectNames(form, {"b.txt"});
    bool shownLater = false;
    QTimer::singleShot(0, this, [&] { shownLater = visibleProgress() != nullptr; });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);
    QVERIFY(!shownLater);
    QCOMPARE(dir.files(QStringLiteral("dst")), QStringList{"n0007.txt"});
}

void TestBatchWindow::closeWaitsForTheBatch()
{
    BatchSetup batch;
    QVERIFY(batch.prepare());
    TestDir& dir = batch.dir;
    ScriptedHost& host = batch.host;
    Form1& form = *batch.form;
    const QString dst = batch.dst;
    // The exit check may ask whether to save the slots: no.
    host.queueAnswers({MsgBox::No});

    bool closedDuring = true;
    QTimer::singleShot(0, this, [&] {
        form.close();
        closedDuring = !form.isVisible();
    });
    QTest::mouseClick(form.StartRen[Slot], Qt::LeftButton);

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
}

void TestBatchWindow::nothingElseStartsDuringTheBatch()
{
    QFETCH(int, key);
    BatchSetup batch;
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

QTEST_MAIN(TestBatchWindow)
#include "tst_batchwindow.moc"
